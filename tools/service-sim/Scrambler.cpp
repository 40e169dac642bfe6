#include "Scrambler.h"

#include <algorithm>

namespace Scrambler {

namespace {

// One pass backwards: encode, then put the first two blocks back in their scrambled order.
QByteArray pass(const QByteArray &text, int blockLength)
{
    const QByteArray encoded = text.toBase64();
    const QByteArray a = encoded.left(blockLength);
    const QByteArray b = encoded.mid(blockLength, blockLength);
    return b + a + encoded.mid(2 * blockLength);
}

QByteArray passes(QByteArray text, const QList<int> &blocks)
{
    for (auto it = blocks.crbegin(); it != blocks.crend(); ++it)
        text = pass(text, *it);
    return text;
}

} // namespace

QString address(const QString &clear, const ServiceProfile &profile)
{
    return QString::fromLatin1(passes(clear.toLatin1(), profile.addressBlocks));
}

QString credential(const QByteArray &clear, const ServiceProfile &profile)
{
    QByteArray text = passes(clear, profile.credentialBlocksSecond);
    // The client drops these leading characters; any will do.
    static const QByteArray filler = QByteArrayLiteral("q7zkv3xw9m2p");
    QByteArray dropped;
    for (int i = 0; i < profile.credentialDropped; ++i)
        dropped += filler.at(i % filler.size());
    text = passes(dropped + text, profile.credentialBlocksFirst);
    for (int i = 0; i < 4; ++i)
        text = text.toBase64();
    return QString::fromLatin1(text);
}

QString userName(const QByteArray &clear)
{
    return QString::fromLatin1(clear.toBase64().toBase64());
}

} // namespace Scrambler
