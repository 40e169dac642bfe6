#include "service/Unscramble.h"

#include "core/Helpers.h"
#include "service/ServiceProfile.h"

QString unscramblePass(const QString &text, int blockLength)
{
    const QString a = text.mid(0, blockLength);
    const QString b = text.mid(blockLength, blockLength);
    const QString rest = text.mid(2 * qsizetype(blockLength));
    return base64decode(b + a + rest);
}

QString unscrambleAddress(const QString &text, const ServiceProfile &profile)
{
    QString s = text;
    for (int length : profile.addressBlocks)
        s = unscramblePass(s, length);
    return s;
}

QString unscrambleCredential(const QString &text, const ServiceProfile &profile)
{
    QString s = text;
    for (int i = 0; i < 4; ++i)
        s = base64decode(s);
    for (int length : profile.credentialBlocksFirst)
        s = unscramblePass(s, length);
    s = s.mid(profile.credentialDropped);
    for (int length : profile.credentialBlocksSecond)
        s = unscramblePass(s, length);
    return s;
}
