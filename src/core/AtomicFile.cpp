#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcAtomicFile, "kelvo.core.files", QtInfoMsg)

namespace {

QString lastError(const char *step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(strerror(errno)));
}

bool makeParent(const QString &path, QString *error)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (QFileInfo(dir).isDir())
        return true;
    if (QDir().mkpath(dir))
        return true;
    if (error)
        *error = QStringLiteral("cannot create directory %1").arg(dir);
    return false;
}

void syncDirectory(const QByteArray &dir)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes data into a fresh temporary file next to path; returns its name, or empty on failure.
QByteArray writeTemporary(const QString &path, const QByteArray &data, unsigned permissions, QString *error)
{
    // The writer's process id in the name tells a leftover of a killed writer from a write still
    // under way (removeLeftovers).
    QByteArray name = QFile::encodeName(path) + ".tmp-" + QByteArray::number(qint64(::getpid())) + "-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = lastError("create temporary file");
        return {};
    }
    bool ok = ::fchmod(fd, permissions) == 0;
    const char *step = "chmod";
    qsizetype done = 0;
    while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        step = "write";
        if (ok)
            done += n;
    }
    if (ok) {
        ok = ::fsync(fd) == 0;
        step = "fsync";
    }
    if (!ok && error)
        *error = lastError(step);
    if (::close(fd) != 0 && ok) {
        ok = false;
        if (error)
            *error = lastError("close");
    }
    if (!ok) {
        ::unlink(name.constData());
        return {};
    }
    return name;
}

// The name of a temporary file of ours: "<target>.tmp-<pid>-XXXXXX". Gives the target's name and
// the pid, or a pid of 0 for any other name.
qint64 writerOf(const QString &fileName, QString *target)
{
    static const QRegularExpression pattern(QStringLiteral("^(.+)\\.tmp-([1-9][0-9]{0,9})-[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch m = pattern.match(fileName);
    if (!m.hasMatch())
        return 0;
    *target = m.captured(1);
    return m.captured(2).toLongLong();
}

bool processRuns(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void removeMatching(const QString &directory, const QString &targetName)
{
    const QDir dir(directory);
    // Picked by hand rather than by a name filter, which Qt turns into a regular expression that
    // each start would compile.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.contains(QLatin1String(".tmp-")))
            continue;
        QString target;
        const qint64 pid = writerOf(name, &target);
        if (!pid || (!targetName.isEmpty() && target != targetName) || processRuns(pid))
            continue;
        if (!QFile::remove(dir.filePath(name)))
            qCDebug(lcAtomicFile) << "cannot remove the leftover" << dir.filePath(name);
    }
}

} // namespace

namespace AtomicFile {

void removeLeftovers(const QString &path)
{
    const QFileInfo info(path);
    removeMatching(info.absolutePath(), info.fileName());
}

void removeLeftoversIn(const QString &directory)
{
    removeMatching(directory, QString());
}

bool write(const QString &path, const QByteArray &data, unsigned permissions, QString *error)
{
    if (!makeParent(path, error))
        return false;
    const QByteArray temporary = writeTemporary(path, data, permissions, error);
    if (temporary.isEmpty())
        return false;
    const QByteArray target = QFile::encodeName(path);
    if (::rename(temporary.constData(), target.constData()) != 0) {
        if (error)
            *error = lastError("rename");
        ::unlink(temporary.constData());
        return false;
    }
    syncDirectory(QFile::encodeName(QFileInfo(path).absolutePath()));
    return true;
}

bool create(const QString &path, const QByteArray &data, unsigned permissions, bool *existed, QString *error)
{
    *existed = false;
    if (!makeParent(path, error))
        return false;
    const QByteArray temporary = writeTemporary(path, data, permissions, error);
    if (temporary.isEmpty())
        return false;
    // link() never replaces an existing file, so two processes creating at once agree on one.
    const QByteArray target = QFile::encodeName(path);
    const bool linked = ::link(temporary.constData(), target.constData()) == 0;
    if (!linked) {
        *existed = errno == EEXIST;
        if (error)
            *error = lastError("link");
    }
    ::unlink(temporary.constData());
    if (linked)
        syncDirectory(QFile::encodeName(QFileInfo(path).absolutePath()));
    return linked;
}

} // namespace AtomicFile
