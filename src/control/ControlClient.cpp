#include "control/ControlClient.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>

ControlReply sendControlCommand(const QString &socketPath, const QString &command, int timeoutMs)
{
    ControlReply reply;
    // No socket file, no client: the usual case at a start, answered without a socket.
    if (!QFileInfo::exists(socketPath)) {
        reply.outcome = ControlReply::Outcome::NoServer;
        return reply;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // Collected as it arrives: an answer that comes with the server's close (a refusal is sent
    // before the request is read) is gone once the socket has closed itself.
    QByteArray received;
    QObject::connect(&socket, &QLocalSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 0)))) {
        const auto error = socket.error();
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError) {
            reply.outcome = ControlReply::Outcome::NoServer;
        } else {
            reply.outcome = ControlReply::Outcome::Unreachable;
            reply.error =
                QStringLiteral("cannot reach the running client at %1: %2").arg(socketPath, socket.errorString());
        }
        return reply;
    }
    socket.write(command.toUtf8() + '\n');
    // The server closes the connection after its answer.
    if (socket.state() == QLocalSocket::ConnectedState)
        socket.waitForDisconnected(int(qMax<qint64>(deadline.remainingTime(), 0)));
    if (socket.isOpen())
        received += socket.readAll();
    const int newline = received.indexOf('\n');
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
