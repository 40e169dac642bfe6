#include "control/ControlClient.h"

#include "core/UnixSocket.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Far more than any answer: a status text and a few lines.
constexpr qsizetype MaxAnswer = 64 * 1024;

} // namespace

ControlReply sendControlCommand(const QString &socketPath, const QString &command, int timeoutMs)
{
    ControlReply reply;
    // No socket file, no client: the usual case at a start, answered without a socket.
    if (!QFileInfo::exists(socketPath)) {
        reply.outcome = ControlReply::Outcome::NoServer;
        return reply;
    }
    const QDeadlineTimer deadline(timeoutMs);
    const int fd = UnixSocket::connectTo(socketPath);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ECONNREFUSED) {
            reply.outcome = ControlReply::Outcome::NoServer;
        } else {
            reply.outcome = ControlReply::Outcome::Unreachable;
            reply.error = QStringLiteral("cannot reach the running client at %1: %2")
                              .arg(socketPath, QString::fromLocal8Bit(std::strerror(error)));
        }
        return reply;
    }
    // The server closes the connection after its answer; a refusal comes before the request is
    // read, so a failed write still leaves an answer to read.
    UnixSocket::sendAll(fd, command.toUtf8() + '\n');
    bool closed = false;
    const QByteArray received = UnixSocket::readUntilClosed(fd, MaxAnswer, deadline, &closed);
    ::close(fd);
    const qsizetype newline = received.indexOf('\n');
    bool numeric = false;
    const int status = newline > 0 ? received.left(newline).toInt(&numeric) : 0;
    if (!numeric) {
        reply.outcome = ControlReply::Outcome::Unreachable;
        reply.error = deadline.hasExpired() ? ControlReply::notInTime()
                                            : QStringLiteral("the running client gave no answer");
        return reply;
    }
    reply.outcome = ControlReply::Outcome::Answered;
    reply.status = status;
    reply.text = QString::fromUtf8(received.mid(newline + 1));
    return reply;
}
