#pragma once

#include "netconfig/NetworkRecovery.h"
#include "netd/NetdAccess.h"
#include "netd/NetdBackends.h"
#include "netd/NetdSession.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

// One client connection as the server sees it.
struct NetdClient {
    int id = 0;
    PeerCredentials peer;
};

// What kelvo-netd does for its clients: a session per client connection (NetdSession, which runs
// each request against the Linux backends after checking every field), the network journal of
// every change, one session at a time holding the network, and the network put back when the
// holding session goes without release.
class NetdService
{
public:
    struct Options {
        QString stateDir = QStringLiteral("/var/lib/kelvo-netd"); // the journal
        LinuxDialerOptions dialer = LinuxDialerOptions::fromEnvironment();
        // Asked again whenever a client takes the hold (a login session may have gone to the
        // background since the client connected); null: the connection's first check stands.
        const NetdAccess *access = nullptr;
    };

    explicit NetdService(const Options &options);
    ~NetdService(); // puts back what a client still holds

    // Replays what an earlier run of the helper left in the journal.
    NetworkRecovery::Result startUp();

    // One request's answer, framed. The body's bytes are wiped afterwards (credentials cross in it).
    QByteArray answer(const NetdClient &client, QByteArray &body);
    // The client's connection ended: its session goes with everything it made, and the network
    // it holds is put back (after a release, only what the client could not undo itself is left).
    void clientEnded(const NetdClient &client);

    // Ends our dials and puts back everything the journal records; frees the hold.
    NetworkRecovery::Result restoreNetwork();

    // The client id of the session that holds the network, 0: nobody.
    int holder() const { return m_holder ? m_holder->id() : 0; }
    QString journalPath() const { return m_backends.journal.path(); }

private:
    // The journal replayed; what it still holds afterwards is reported and dropped.
    NetworkRecovery::Result replay();
    NetdSession &session(const NetdClient &client);
    // Whether the holder still has changes or objects out (then nobody else may take the network).
    bool holding() const;
    QString takeHold(NetdSession &session);

    Options m_options;
    NetdBackends m_backends;
    std::map<int, std::unique_ptr<NetdSession>> m_sessions; // by client id
    NetdSession *m_holder = nullptr;
};
