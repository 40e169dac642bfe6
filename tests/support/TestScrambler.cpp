/*
 * Scrambles text by repeated Base64 passes that each swap two blocks. The block sizes are applied
 * from last to first, so undoing them goes through the lists in order.
 */
#include "support/TestScrambler.h"

#include "service/ServiceProfile.h"

namespace TestScrambler {

namespace {

QString encodePass(const QString &text, int block)
{
    const QString encoded = QString::fromLatin1(text.toLatin1().toBase64());
    // Swaps the first two blocks: "abc" encodes to "YWJj", which with block 2 becomes "JjYW".
    return encoded.mid(block, block) + encoded.left(block) + encoded.mid(2 * block);
}

} // namespace

QString address(const QString &plain, const ServiceProfile &p)
{
    QString s = plain;
    for (int i = int(p.addressBlocks.size()) - 1; i >= 0; --i)
        s = encodePass(s, p.addressBlocks[i]);
    return s;
}

QString credential(const QString &plain, const QString &filler, const ServiceProfile &p)
{
    QString s = plain;
    for (int i = int(p.credentialBlocksSecond.size()) - 1; i >= 0; --i)
        s = encodePass(s, p.credentialBlocksSecond[i]);
    // The filler needs at least credentialDropped characters, as left returns fewer from a shorter
    // one.
    s = filler.left(p.credentialDropped) + s;
    for (int i = int(p.credentialBlocksFirst.size()) - 1; i >= 0; --i)
        s = encodePass(s, p.credentialBlocksFirst[i]);
    for (int i = 0; i < 4; ++i)
        s = QString::fromLatin1(s.toLatin1().toBase64());
    return s;
}

} // namespace TestScrambler
