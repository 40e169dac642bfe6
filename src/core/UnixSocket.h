#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QString>

#include <sys/types.h>

// Local stream sockets as the client, the control channel and the network helper use them.
// Every descriptor is close-on-exec.
namespace UnixSocket {

// A blocking socket connected to path; -1 with errno set (ENOENT, ECONNREFUSED: nothing listens;
// ENAMETOOLONG: the path does not fit a socket address).
int connectTo(const QString &path);

// A non-blocking socket listening at path, whatever file was there removed first, the socket
// file given mode. -1 with *why on failure.
int listenAt(const QString &path, mode_t mode, QString *why);

// Writes every byte (never raising SIGPIPE); false when the peer has gone.
bool sendAll(int fd, QByteArrayView bytes);

// Reads exactly size bytes before the deadline.
bool readExactly(int fd, char *into, qsizetype size, const QDeadlineTimer &deadline);

// Reads until the peer closes, at most most bytes, before the deadline. *closed tells whether
// the close was seen.
QByteArray readUntilClosed(int fd, qsizetype most, const QDeadlineTimer &deadline, bool *closed);

} // namespace UnixSocket
