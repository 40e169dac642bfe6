#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QString>

struct HostAddress;

// A plain TCP connection whose every wait lets this thread handle its events (see Wait): the
// window stays painted while a request is under way, on the user-interface thread or a worker.
// Bytes are taken from the kernel only when asked for, so what arrives ahead of the reader stays
// in the socket's buffer, and every read passes through the event loop first. Each wait lasts at most the idle time given, and never past the deadline.
class TcpStream
{
public:
    TcpStream(int idleTimeoutMs, QDeadlineTimer deadline);
    ~TcpStream();
    TcpStream(const TcpStream &) = delete;
    TcpStream &operator=(const TcpStream &) = delete;

    // Looks the host up and connects to its first address that answers. False when none does in
    // time.
    bool connectTo(const QString &host, quint16 port);
    bool writeAll(QByteArrayView bytes);
    // Appends up to max bytes to into, once some have arrived, and returns how many: 0 at the
    // peer's orderly end (atEnd() then holds) and on failure or time-out (failed() then holds).
    // into keeps its allocation from one read to the next.
    qsizetype readInto(QByteArray &into, qsizetype max);
    bool atEnd() const { return m_atEnd; }
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }

private:
    enum class Direction { Read, Write };
    bool waitFor(Direction direction);
    bool connectOnce(const HostAddress &address);
    bool fail(const QString &why);

    int m_fd = -1;
    int m_idleTimeoutMs;
    QDeadlineTimer m_deadline;
    bool m_atEnd = false;
    bool m_failed = false;
    QString m_error;
};
