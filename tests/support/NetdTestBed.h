#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

// kelvo-netd as root in the test's private network and mount namespaces (a veth pair with a LAN
// of 192.168.77.0/24, the gateway 192.168.77.1, a bind-mounted resolv.conf), with the fake pppd
// for its dials, and raw protocol connections to it as other users (their uid and, for members,
// the helper's group), so a test can speak to the helper exactly as a hostile client would.
class NetdTestBed
{
public:
    static constexpr gid_t kGroup = 4242;

    NetdTestBed();
    ~NetdTestBed();

    // Enters the namespaces and builds the LAN; each command of extraRoutes is "ip route add …"'s
    // arguments. Empty when ready, otherwise why not (for QSKIP). The network it leaves is what
    // networkAsBefore() compares with.
    QString setUp(const QStringList &extraRoutes = {});
    // The routes and resolv.conf as setUp left them, and no tunnel of the fake pppd.
    bool networkAsBefore() const;
    const QString &routesBefore() const { return m_routesBefore; }
    // The routes and resolv.conf now (for a failure's message).
    static QString networkNow();
    // The fake pppd's tunnel interface exists.
    static bool tunnelExists();
    // extra: environment added to the fake pppd's (KELVO_TIME_SCALE, say).
    bool startHelper(const QProcessEnvironment &extra = {});
    void stopHelper();
    // SIGKILL, as a crash ends it.
    void killHelper();
    QProcess &helper() { return m_helper; }
    // What the helper printed so far (its log).
    QByteArray helperLog();

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString socketPath() const { return path(QStringLiteral("netd/socket")); }
    QString journal() const { return path(QStringLiteral("netd-state/network-journal.json")); }
    QString runtimeDir() const { return path(QStringLiteral("run")); }
    QString bin() const { return m_bin; }
    // The fake pppd's log of every dial: its arguments, "up …", "auth failed for …".
    QByteArray pppdLog() const;

    // A connection to the helper as the user: uid, and the helper's group when member. -1 on failure.
    int connectAs(uid_t uid, bool member) const;
    // The process runs as the user (uid, its own group, and the helper's group when member), with a
    // home of its own below the test's directory and KELVO_NETD_SOCKET set; returns the home.
    QString runAs(QProcess &process, uid_t uid, bool member, const QProcessEnvironment &extra = {});
    // Whether the helper closed the connection (end of stream, after whatever answers came first)
    // within timeoutMs.
    static bool closedByHelper(int fd, int timeoutMs);
    // One request on a connection; the answer object (empty when none came within 10 s).
    static QJsonObject ask(int fd, const QByteArray &message);
    static QJsonObject ask(int fd, const QString &op, const QJsonObject &args = {});

    // Starts kelvo-netd from bin with these arguments and environment (stdout and stderr merged)
    // and waits until it listens; false when it ended or did not listen within 10 s. *log gets
    // what it printed meanwhile.
    static bool startListening(QProcess &helper, const QString &bin, const QStringList &arguments,
                               const QProcessEnvironment &environment, QByteArray *log);

    static QString ipRoutes();
    static bool ip(const QString &args);
    static QByteArray readAll(const QString &path);
    static bool writeAll(const QString &path, const QByteArray &bytes);

    static inline const QString kServer = QStringLiteral("203.0.113.10");
    static inline const QString kPassword = QStringLiteral("Pa55-w0rd!");
    static inline const QByteArray kResolvConf = "# from the network\nnameserver 192.168.77.1\n";

private:
    QTemporaryDir m_dir;
    QString m_bin;
    QProcess m_helper;
    QByteArray m_helperLog;
    QString m_routesBefore;
};
