#include "core/BoundedFile.h"

#include <QFile>

#include <algorithm>

namespace BoundedFile {

Result read(const QString &path, qint64 maxBytes)
{
    Result result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const bool missing = file.error() == QFileDevice::OpenError && !QFile::exists(path);
        result.failure = missing ? Failure::Missing : Failure::Unreadable;
        result.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return result;
    }
    // The size on disk is only a hint: devices and files in /proc report 0, and a file can grow
    // while we read it. Reading stops as soon as one byte past the cap arrived.
    const qint64 hint = file.size();
    if (hint > maxBytes) {
        result.failure = Failure::TooLarge;
    } else {
        // What the size promises is read in pieces of at most 64 KiB, then a short read past it
        // finds the end (or growth): a small file costs a small buffer, not one of 64 KiB or more.
        constexpr qint64 chunk = 64 * 1024;
        constexpr qint64 probe = 4096;
        result.data.reserve(qsizetype(hint + probe));
        while (result.data.size() <= maxBytes) {
            const qsizetype before = result.data.size();
            const qint64 promised = hint - before;
            const qint64 want = std::min(promised > 0 ? std::min(promised, chunk) : probe, maxBytes + 1 - before);
            result.data.resize(before + want);
            const qint64 got = file.read(result.data.data() + before, want);
            if (got < 0) {
                result.data.clear();
                result.failure = Failure::Unreadable;
                result.error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
                return result;
            }
            result.data.resize(before + got);
            if (got == 0)
                break;
        }
        if (result.data.size() > maxBytes)
            result.failure = Failure::TooLarge;
    }
    if (result.failure == Failure::TooLarge) {
        result.data.clear();
        result.data.squeeze();
        const QString cap = maxBytes % (1 << 20) == 0 ? QStringLiteral("%1 MiB").arg(maxBytes >> 20)
                                                      : QStringLiteral("%1 bytes").arg(maxBytes);
        result.error = QStringLiteral("cannot read %1: the file is larger than %2").arg(path, cap);
    }
    return result;
}

} // namespace BoundedFile
