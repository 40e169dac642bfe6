#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// The network helper for tests that run its clients as real users: kelvo-netd as root in private
// network and mount namespaces, a LAN (veth0 192.168.77.2/24, its gateway 192.168.77.1 as the
// default route), a bind-mounted resolv.conf and the fake pppd (which accepts alice and
// kPassword and brings up kelvoppp0), its clients as other uids with the helper's group or
// without it.
class NetdTestbed
{
public:
    static constexpr gid_t kGroup = 4242;
    static constexpr uid_t kUser = 4243;
    static constexpr uid_t kStranger = 4244;
    static constexpr uid_t kOtherMember = 4245;
    static inline const QString kPassword = QStringLiteral("Pa55-w0rd!");
    static inline const QByteArray kResolvConf = "# from the network\nnameserver 192.168.77.1\n";

    // Enters the namespaces and makes the LAN. Empty when ready; otherwise why not, with *skip
    // telling a machine that cannot run these tests (not root, no TUN) from a set-up that failed.
    QString prepare(bool *skip);

    // Starts kelvo-netd with the environment added to the fake pppd's; false with its log when it
    // does not listen within 10 s.
    bool startHelper(const QProcessEnvironment &extra = {});
    // SIGKILL, as a crash ends it.
    void killHelper();
    void stopHelper();
    QProcess &helper() { return m_helper; }
    QByteArray helperLog();

    QString bin() const { return m_bin; }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString socketPath() const { return path(QStringLiteral("netd/socket")); }
    QString journal() const { return path(QStringLiteral("netd-state/network-journal.json")); }

    // The process runs as uid (group uid, and the helper's group when member), with a home of its
    // own below the test's directory and the helper's socket in KELVO_NETD_SOCKET; returns the home.
    QString runAs(QProcess &process, uid_t uid, bool member, const QProcessEnvironment &extra = {});
    // A connection to the helper made by a process of that uid (the kernel records who connected
    // at connect), handed to this process; -1 on failure.
    int connectAs(uid_t uid, bool member) const;

    // The table (ip -4 route show) and resolv.conf as they were before any test, and now.
    bool networkAsBefore() const;
    QString networkNow() const;
    static bool tunnelExists();

    // Sends the message as far as the helper takes it; the answer object (empty without a whole
    // answer within timeoutMs).
    static QJsonObject ask(int fd, const QByteArray &message, int timeoutMs = 10000);
    // Whether the helper closed this connection (end of stream, after any answers) within timeoutMs.
    static bool closedByHelper(int fd, int timeoutMs);

private:
    QTemporaryDir m_dir;
    QString m_bin;
    QString m_routesBefore;
    QProcess m_helper;
    QByteArray m_helperLog;
};
