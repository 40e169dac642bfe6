#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

// Who is on the other end of a client socket, as the kernel says (SO_PEERCRED, SO_PEERGROUPS):
// never what the client claims.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    QList<gid_t> groups; // supplementary groups of the connecting process
    // The user's name, or "uid N" when the user has no entry.
    QString userName() const;

    static bool read(int socket, PeerCredentials *peer);
};

// Who may change the network through the helper: root; the user of an active local login session
// that the client runs in (logind on the system bus, where it runs); members of the helper's group
// (where no session manager answers, and for users an administrator lets in on purpose). Nobody
// else.
class NetdAccess
{
public:
    // group: a group name or number; unknown names let nobody in through a group.
    explicit NetdAccess(const QString &group, bool askLogind = true);

    // Empty when the peer may use the helper, otherwise the refusal.
    QString refusal(const PeerCredentials &peer) const;

    static bool inActiveLocalSession(const PeerCredentials &peer);

    // What logind says of the login session a client runs in.
    struct LoginSession {
        QString user;
        QString seat; // empty: no seat
        bool active = false;
        bool remote = false;
        bool activeLocal(const QString &userName) const;
    };

private:
    QString m_groupName;
    bool m_haveGroup = false;
    gid_t m_group = 0;
    bool m_askLogind = true;
};
