#pragma once

#include <QString>
#include <QStringList>

// A directory held open by descriptor, below which nothing follows a symbolic link: each step
// down is opened with O_NOFOLLOW, and removal unlinks a link itself, never what it points to.
// This keeps a cleaning run by root on behalf of a user inside that user's tree, even when the
// user swaps a directory for a link while we work.
class NoFollowDir
{
public:
    NoFollowDir() = default;
    // Opens an absolute path; the path itself may pass through links (a home below /home → /usr/home).
    static NoFollowDir open(const QString &path);
    ~NoFollowDir();
    NoFollowDir(NoFollowDir &&other) noexcept;
    NoFollowDir &operator=(NoFollowDir &&other) noexcept;
    NoFollowDir(const NoFollowDir &) = delete;
    NoFollowDir &operator=(const NoFollowDir &) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString path() const { return m_path; }

    // A real directory below this one; invalid when it is missing, a link or no directory.
    // relative may hold several names separated by '/'.
    NoFollowDir sub(const QString &relative) const;
    // Names of the real subdirectories (links to directories are not among them).
    QStringList subdirectories() const;
    // True when name exists in any form, a dangling link included.
    bool exists(const QString &name) const;

    enum class Kind { Missing, File, Directory, Link, Other };
    Kind kind(const QString &name) const;

    // Removes a regular file; anything else under that name is left alone. Missing counts as done.
    bool removeFile(const QString &name, int &removed, QStringList &failures) const;
    // Removes a real directory with everything in it; links inside are unlinked, not followed. A
    // link or file under that name is left alone.
    bool removeTree(const QString &name, int &removed, QStringList &failures) const;

private:
    explicit NoFollowDir(int fd, QString path);
    bool removeContents(int &removed, QStringList &failures) const;
    QString pathOf(const QString &name) const;

    int m_fd = -1;
    QString m_path;
};
