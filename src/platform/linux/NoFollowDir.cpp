/*
 * Walks and empties a directory tree through open descriptors, looking names up in a directory
 * already held rather than by a full path. open() gives the root, sub() goes down from it one name
 * at a time, and the removal calls work on direct entries of their own directory. removeTree() and
 * removeContents() call each other to reach deeper levels, adding what went wrong to one list of
 * failures. The path kept beside the descriptor is never used here to reach an entry below it.
 */
#include "platform/linux/NoFollowDir.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// O_NOFOLLOW guards only the last name of a path, which is why sub() opens single names with it.
constexpr int DirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

NoFollowDir::NoFollowDir(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

NoFollowDir NoFollowDir::open(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? NoFollowDir() : NoFollowDir(fd, path);
}

NoFollowDir::~NoFollowDir()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The source is left with -1, so its destructor closes nothing and the descriptor is closed once.
NoFollowDir::NoFollowDir(NoFollowDir &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
{
}

NoFollowDir &NoFollowDir::operator=(NoFollowDir &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

QString NoFollowDir::pathOf(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

NoFollowDir NoFollowDir::sub(const QString &relative) const
{
    if (!isValid())
        return {};
    // A duplicate, since each step down closes the directory before it while m_fd must stay open.
    // An empty relative path gives this same directory again.
    NoFollowDir current(::dup(m_fd), m_path);
    for (const QString &name : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // ".." is a real directory and no link, so O_NOFOLLOW would let it lead out of the tree.
        if (name == QLatin1String(".."))
            return {};
        const int fd = ::openat(current.m_fd, QFile::encodeName(name).constData(), DirFlags);
        if (fd < 0)
            return {};
        current = NoFollowDir(fd, current.pathOf(name));
    }
    return current;
}

QStringList NoFollowDir::subdirectories() const
{
    QStringList names;
    if (!isValid())
        return names;
    // closedir() closes the descriptor it was given, hence the duplicate. It shares its read
    // position with m_fd, so a second listing would start at the end without the rewind.
    const int fd = ::dup(m_fd);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..") && kind(name) == Kind::Directory)
            names << name;
    }
    ::closedir(dir);
    return names;
}

NoFollowDir::Kind NoFollowDir::kind(const QString &name) const
{
    struct stat st;
    // A lookup that fails for another reason, such as a lack of rights, also reads as Missing.
    if (!isValid() || ::fstatat(m_fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::Missing;
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    if (S_ISDIR(st.st_mode))
        return Kind::Directory;
    if (S_ISREG(st.st_mode))
        return Kind::File;
    return Kind::Other;
}

bool NoFollowDir::exists(const QString &name) const
{
    return kind(name) != Kind::Missing;
}

bool NoFollowDir::removeFile(const QString &name, int &removed, QStringList &failures) const
{
    if (kind(name) != Kind::File)
        return true;
    if (::unlinkat(m_fd, QFile::encodeName(name).constData(), 0) != 0) {
        if (errno == ENOENT)
            return true;
        failures << pathOf(name) + QStringLiteral(": ") + reason(errno);
        return false;
    }
    ++removed;
    return true;
}

bool NoFollowDir::removeTree(const QString &name, int &removed, QStringList &failures) const
{
    if (kind(name) != Kind::Directory)
        return true;
    const NoFollowDir tree = sub(name);
    if (!tree.isValid()) {
        // Replaced by a link or removed since we looked: nothing of ours to remove.
        return true;
    }
    // What goes inside is counted apart and dropped: a tree with 40 files adds 1 to removed.
    int inside = 0;
    // With an entry left inside, removing the directory would fail too and only add a second
    // message for the same cause.
    if (!tree.removeContents(inside, failures))
        return false;
    if (::unlinkat(m_fd, QFile::encodeName(name).constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        failures << pathOf(name) + QStringLiteral(": ") + reason(errno);
        return false;
    }
    ++removed;
    return true;
}

bool NoFollowDir::removeContents(int &removed, QStringList &failures) const
{
    const int fd = ::dup(m_fd);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        failures << m_path + QStringLiteral(": ") + reason(errno);
        return false;
    }
    // The names are collected first, because readdir() may skip or repeat entries while the
    // directory changes.
    QStringList names;
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    }
    ::closedir(dir);
    bool ok = true;
    for (const QString &name : std::as_const(names)) {
        if (kind(name) == Kind::Directory) {
            // The call stands before the && so that it runs even after an earlier failure: one
            // stubborn entry does not keep the others.
            ok = removeTree(name, removed, failures) && ok;
            continue;
        }
        // Files, links and anything else are unlinked by name; a link's target is never touched.
        if (::unlinkat(m_fd, QFile::encodeName(name).constData(), 0) != 0 && errno != ENOENT) {
            failures << pathOf(name) + QStringLiteral(": ") + reason(errno);
            ok = false;
        }
    }
    return ok;
}
