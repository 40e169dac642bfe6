#pragma once

#include "platform/DialCause.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The simulated world behind the dialer: which servers answer, with which credentials, after how
// long, which fail with which code, when a connection drops and how many bytes flow. Read from a
// JSON file (format in docs/sim-world.md); the service simulator reads the same file so that its
// line authorisation hands out the credentials these servers accept.

struct SimWorldCredential {
    QString user;
    QString password;
    bool anyPassword = false; // "password" absent: any non-empty password
};

struct SimWorldServer {
    QString address; // the dialled address as the entry carries it
    // Credentials the server accepts, besides the line credentials below. Absent: any non-empty
    // user name and password.
    std::optional<QList<SimWorldCredential>> credentials;
    // What the service's line authorisation hands out for this server ("full" answer with both,
    // "user only" answer without a password).
    QString lineuser;
    QString linepassword;
    int connectMs = 1000;  // until the dial is decided (scaled by KELVO_TIME_SCALE)
    int failCode = 0;      // the dial ends with this error code instead of connecting
    DialCause failCause;   // what the dialer saw behind failCode
    bool failAtStart = false; // failCode comes from the dial's start, not after connectMs
    bool hang = false;     // the dial never ends by itself
    int dropAfterMs = -1;  // the tunnel goes this long after it came up; -1 never
    quint64 sentPerSecond = 2048;
    quint64 receivedPerSecond = 16384;
    QString localAddress = QStringLiteral("10.64.0.2");
    QString remoteAddress = QStringLiteral("10.64.0.1");
    QStringList dnsServers; // the name servers handed out with the tunnel (none by default)
    // The public address the service sees for a client connected through this server (several
    // servers may share one); empty: the service answers as it would without a tunnel.
    QString exitAddress;

    // A dial carries bytes: the world's texts are compared in the service's code page (GBK), in
    // which the service hands line credentials out and the client sends the account's own.
    bool accepts(const QByteArray &user, const QByteArray &password) const;
};

// Which server the simulated client is connected through, for the service simulator's current-IP
// answer: the simulated dialer writes the dialled address of its tunnel that is up (nothing when
// none is) to the file named by KELVO_SIM_TUNNEL_FILE, and the service simulator reads it. Without
// the variable nothing is written.
namespace SimTunnelBoard {
QString path();
void publish(const QString &serverAddress);
// The server address published last; empty when none is up or nothing was published.
QString read();
} // namespace SimTunnelBoard

struct SimWorld {
    SimWorldServer defaults; // every server the file does not name
    QList<SimWorldServer> servers;
    // How the L2TP support answers its check: "ready", "prepare" (first use) or "unsupported".
    QString l2tp = QStringLiteral("ready");

    const SimWorldServer &server(const QString &address) const;
    // Adds the server or replaces the one with its address.
    void setServer(const SimWorldServer &server);

    static std::optional<SimWorld> fromJson(const QJsonObject &root, QString *error);
    static std::optional<SimWorld> fromFile(const QString &path, QString *error);
};
