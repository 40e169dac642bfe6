#include "service/Unscramble.h"

#include "core/Helpers.h"
#include "service/ServiceProfile.h"

#include <QVarLengthArray>

namespace {

using Buffer = UnscrambleBuffer;

// One pass into out: the first two blocks swapped, then decoded.
void pass(QStringView text, int blockLength, Buffer &swapped, Buffer &out)
{
    const qsizetype block = std::max(0, blockLength);
    const QStringView a = text.first(std::min(block, text.size()));
    const QStringView b = text.sliced(a.size()).first(std::min(block, text.size() - a.size()));
    const QStringView rest = text.sliced(a.size() + b.size());
    swapped.clear();
    swapped.append(b.utf16(), b.size());
    swapped.append(a.utf16(), a.size());
    swapped.append(rest.utf16(), rest.size());
    out.resize(base64decodedSize(swapped.size()));
    out.resize(base64decodeTo(QStringView(swapped.constData(), swapped.size()), out.data()));
}

// Every pass in turn; the result is in out (the input itself when there are no passes).
QStringView passes(QStringView text, const QList<int> &blocks, Buffer &out)
{
    Buffer swapped;
    Buffer other;
    QStringView input = text;
    // The passes alternate between the two buffers so that the last one ends in out.
    bool toOut = blocks.size() % 2 == 1;
    for (int length : blocks) {
        Buffer &target = toOut ? out : other;
        pass(input, length, swapped, target);
        input = QStringView(target.constData(), target.size());
        toOut = !toOut;
    }
    return input;
}

QString passes(QStringView text, const QList<int> &blocks)
{
    Buffer out;
    return passes(text, blocks, out).toString();
}

} // namespace

QString unscramblePass(QStringView text, int blockLength)
{
    return passes(text, {blockLength});
}

QString unscrambleAddress(QStringView text, const ServiceProfile &profile)
{
    return passes(text, profile.addressBlocks);
}

QStringView unscrambleAddress(QStringView text, const ServiceProfile &profile, UnscrambleBuffer &out)
{
    return passes(text, profile.addressBlocks, out);
}

QString unscrambleCredential(QStringView text, const ServiceProfile &profile)
{
    QString s = text.toString();
    for (int i = 0; i < 4; ++i)
        s = base64decode(s);
    s = passes(s, profile.credentialBlocksFirst);
    s = s.mid(profile.credentialDropped);
    return passes(s, profile.credentialBlocksSecond);
}
