#pragma once

#include <QString>

#include <memory>

// A lock held while this client runs: an advisory lock (flock) on a file. The kernel lets go of it
// when the process ends, however it ends, so a crashed run never leaves a lock behind. The file
// names its holder's process id for the message a second client shows. It stays in place when
// the lock is let go: removing it could remove the file a new holder has just locked.
class InstanceLock
{
public:
    enum class Result { Locked, HeldByOther, Failed };

    // Locked: the lock is returned. HeldByOther: *holderPid is the holder's process id (0 when the
    // file does not say). Failed: *error says why.
    static std::unique_ptr<InstanceLock> acquire(const QString &path, Result *result, qint64 *holderPid,
                                                 QString *error);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

private:
    explicit InstanceLock(int fd);
    int m_fd;
};
