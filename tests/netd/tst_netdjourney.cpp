// The network helper with real clients: kelvo-netd as root and a client of the helper platform as a
// plain user (its own uid, the helper's group as a supplementary group), in private network and
// mount namespaces with the fake pppd and a bind-mounted resolv.conf. The journey leaves the
// network exact; a killed client and a restarted helper are put right; other users, a second
// client and hostile requests change nothing.
#include "core/Wait.h"
#include "platform/helper/HelperProtocol.h"
#include "support/NetdTestBed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <net/if.h>
#include <unistd.h>

namespace {

const QString kServer = NetdTestBed::kServer;
const QString kPassword = NetdTestBed::kPassword;
const QByteArray kResolvConf = NetdTestBed::kResolvConf;
constexpr uid_t kUser = 4243;
constexpr uid_t kOtherMember = 4245;
constexpr uid_t kStranger = 4244;

QString ipRoutes()
{
    return NetdTestBed::ipRoutes();
}

QByteArray readAll(const QString &path)
{
    return NetdTestBed::readAll(path);
}

} // namespace

class TestNetdJourney : public QObject
{
    Q_OBJECT

    QString m_skip;
    NetdTestBed m_bed;

    QString path(const QString &name) const { return m_bed.path(name); }
    QString socketPath() const { return m_bed.socketPath(); }
    QString journal() const { return m_bed.journal(); }
    QString bin() const { return m_bed.bin(); }

    // The client process as the user, with the helper's group or without, reaching the helper at
    // socket; returns its home.
    QString runAs(QProcess &client, uid_t uid, bool member, const QString &socket)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("KELVO_NETD_SOCKET"), socket);
        return m_bed.runAs(client, uid, member, env);
    }

    // A client as the user that dials, blocks and sets DNS through the helper.
    void startClient(QProcess &client, uid_t uid, bool member, const QString &setDns = QStringLiteral("9.9.9.9"))
    {
        const QString home = runAs(client, uid, member, socketPath());
        client.start(bin() + QStringLiteral("/kelvo-netd-client"),
                     {QStringLiteral("--state-dir"), home + QStringLiteral("/state"), QStringLiteral("--entry"),
                      QStringLiteral("1216023011"), QStringLiteral("--server"), kServer, QStringLiteral("--user"),
                      QStringLiteral("alice"), QStringLiteral("--direct"), QStringLiteral("198.51.100.7"),
                      QStringLiteral("--dns"), QStringLiteral("192.168.77.1"), QStringLiteral("--set-dns"), setDns});
        QVERIFY(client.waitForStarted());
        client.write((kPassword + QLatin1Char('\n')).toUtf8());
    }

    // The client's first line ("ready", "failed …").
    static QString firstLine(QProcess &client)
    {
        Wait::until([&] { return client.canReadLine() || client.state() == QProcess::NotRunning; }, 30000);
        return QString::fromUtf8(client.readLine()).trimmed();
    }

    static void finish(QProcess &client)
    {
        client.closeWriteChannel();
        // A refused client may have ended already (waitForFinished is false then).
        QVERIFY(client.state() == QProcess::NotRunning || client.waitForFinished(30000));
    }

    void verifyConnected()
    {
        const QString up = ipRoutes();
        QVERIFY2(up.contains(QStringLiteral("default dev kelvoppp0 proto 75")), qPrintable(up));
        QVERIFY2(!up.contains(QStringLiteral("default via 192.168.77.1")), qPrintable(up)); // blocked
        QVERIFY2(up.contains(QStringLiteral("198.51.100.7 via 192.168.77.1 dev veth0 proto 75")), qPrintable(up));
        QVERIFY2(readAll(QStringLiteral("/etc/resolv.conf")).contains("nameserver 9.9.9.9"),
                 readAll(QStringLiteral("/etc/resolv.conf")).constData());
        QVERIFY(QFileInfo::exists(journal()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_skip = m_bed.setUp({QStringLiteral("default via 192.168.77.1 dev veth0 metric 10 proto dhcp")});
    }

    void init()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        if (m_bed.helper().state() == QProcess::NotRunning)
            QVERIFY2(m_bed.startHelper(), m_bed.helperLog().constData());
        QVERIFY2(m_bed.networkAsBefore(), qPrintable(NetdTestBed::networkNow()));
    }

    void cleanup()
    {
        if (m_skip.isEmpty())
            QVERIFY2(Wait::until([&] { return m_bed.networkAsBefore(); }, 5000), qPrintable(NetdTestBed::networkNow()));
    }

    // Connect, block, DNS and disconnect as the user: everything exact afterwards.
    void journeyLeavesNetworkExact()
    {
        QProcess client;
        startClient(client, kUser, true);
        QCOMPARE(firstLine(client), QStringLiteral("ready"));
        verifyConnected();
        finish(client);
        QCOMPARE(QString::fromUtf8(client.readAll()).trimmed(), QStringLiteral("done"));
        QCOMPARE(client.exitCode(), 0);
        QCOMPARE(ipRoutes(), m_bed.routesBefore());
        QCOMPARE(readAll(QStringLiteral("/etc/resolv.conf")), kResolvConf);
        QVERIFY2(!QFileInfo::exists(journal()), readAll(journal()).constData());
    }

    // The client dies without a word: the helper puts the network back within 5 seconds.
    void killedClientIsRestored()
    {
        QProcess client;
        startClient(client, kUser, true);
        QCOMPARE(firstLine(client), QStringLiteral("ready"));
        verifyConnected();
        QElapsedTimer clock;
        ::kill(static_cast<pid_t>(client.processId()), SIGKILL);
        clock.start();
        QVERIFY2(Wait::until([&] { return m_bed.networkAsBefore(); }, 5000), qPrintable(NetdTestBed::networkNow()));
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!QFileInfo::exists(journal()));
        client.waitForFinished();
    }

    // One client at a time: a second one is told whose client holds the network (and nothing of
    // that client's state), and changes nothing.
    void secondClientIsToldWhoHolds()
    {
        QProcess first;
        startClient(first, kUser, true);
        QCOMPARE(firstLine(first), QStringLiteral("ready"));
        const QString held = NetdTestBed::networkNow();
        QProcess second;
        startClient(second, kOtherMember, true, QStringLiteral("8.8.8.8"));
        const QString answer = firstLine(second);
        QVERIFY2(answer.startsWith(QStringLiteral("failed")) &&
                     answer.contains(QStringLiteral("held by another Kelvo client (uid %1)").arg(kUser)),
                 qPrintable(answer));
        finish(second);
        QCOMPARE(NetdTestBed::networkNow(), held);
        finish(first);
    }

    // What a client is told before it changes anything (a connect asks first): a member may, a
    // stranger is refused with the helper's reason, and without a helper nobody answers.
    void accessIsToldFirst()
    {
        const QString noHelper = path(QStringLiteral("nobody-listens"));
        const struct {
            uid_t uid;
            bool member;
            QString socket;
            QString answer;
        } cases[] = {
            {kUser, true, socketPath(), QStringLiteral("granted")},
            {kStranger, false, socketPath(),
             QStringLiteral("refused: uid %1 may not change the network").arg(kStranger)},
            {kUser, true, noHelper, QStringLiteral("missing")},
        };
        for (const auto &c : cases) {
            QProcess client;
            runAs(client, c.uid, c.member, c.socket);
            client.start(bin() + QStringLiteral("/kelvo-netd-client"), {QStringLiteral("--access")});
            QVERIFY(client.waitForFinished(30000));
            const QString answer = QString::fromUtf8(client.readAllStandardOutput()).trimmed();
            QVERIFY2(answer.startsWith(c.answer), qPrintable(answer));
        }
    }

    // A user who is neither root, nor in the group, nor in an active local session is refused.
    void strangerIsRefused()
    {
        QProcess client;
        startClient(client, kStranger, false);
        const QString answer = firstLine(client);
        QVERIFY2(answer.startsWith(QStringLiteral("failed 621")) &&
                     answer.contains(QStringLiteral("uid %1 may not change the network").arg(kStranger)),
                 qPrintable(answer));
        finish(client);
    }

    void hostileRequestsAreRefused_data()
    {
        using namespace HelperProtocol;
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("error");
        RouteRow subnet;
        subnet.destination = QStringLiteral("192.168.77.0");
        subnet.mask = QStringLiteral("255.255.255.0");
        subnet.nextHop = QStringLiteral("0.0.0.0");
        subnet.interfaceIndex = int(if_nametoindex("veth0"));
        RouteRow foreign = subnet;
        foreign.destination = QStringLiteral("10.1.0.0");
        foreign.mask = QStringLiteral("255.255.0.0");
        foreign.nextHop = QStringLiteral("192.168.77.1");
        RouteRow wideOurs = foreign;
        wideOurs.ours = true;
        RouteRow badAddress = subnet;
        badAddress.nextHop = QStringLiteral("192.168.77.1 dev lo");
        DialEntry entry{QStringLiteral("1216023011"), QStringLiteral("203.0.113.10 plugin /tmp/x.so"), {},
                        DialProtocol::Pptp};
        DialEntry pathName{QStringLiteral("../../etc/ppp/peers/x"), kServer, {}, DialProtocol::Pptp};
        const auto route = [](const QString &op, const RouteRow &row) {
            return request(op, {{QStringLiteral("row"), toJson(row)}});
        };
        QTest::newRow("route not ours") << route(Op::AddRoute, foreign) << "only routes of ours";
        QTest::newRow("our route to a network") << route(Op::AddRoute, wideOurs) << "single host";
        QTest::newRow("delete a system route") << route(Op::DeleteRoute, subnet) << "only routes of ours";
        QTest::newRow("address with words") << route(Op::AddRoute, badAddress) << "next hop";
        QTest::newRow("server with options")
            << request(Op::WriteEntry, {{QStringLiteral("entry"), toJson(entry)}}) << "neither an IPv4";
        QTest::newRow("entry name as a path")
            << request(Op::WriteEntry, {{QStringLiteral("entry"), toJson(pathName)}}) << "not a plain name";
        QTest::newRow("name server with a line")
            << request(Op::SetNameServers,
                       {{QStringLiteral("adapter"), QStringLiteral("veth0")},
                        {QStringLiteral("servers"), QJsonArray{QStringLiteral("1.1.1.1\nnameserver 6.6.6.6")}}})
            << "not an IPv4";
        QTest::newRow("adapter as a path")
            << request(Op::SetNameServers, {{QStringLiteral("adapter"), QStringLiteral("../../x")},
                                            {QStringLiteral("servers"), QJsonArray{}}})
            << "not an interface name";
        QTest::newRow("every look-up to the LAN")
            << request(Op::SetTunnelNameServers, {{QStringLiteral("adapter"), QStringLiteral("veth0")},
                                                  {QStringLiteral("servers"), QJsonArray{QStringLiteral("1.1.1.1")}}})
            << "not the tunnel of a dial of ours";
        QTest::newRow("kill another process")
            << request(Op::Terminate, {{QStringLiteral("pid"), 1}}) << "not one of this client's dials";
        QTest::newRow("start another service")
            << request(Op::StartService, {{QStringLiteral("name"), QStringLiteral("ssh")}}) << "only the L2TP";
        QTest::newRow("credentials with options")
            << request(Op::SetCredentials, {{QStringLiteral("entry"), QStringLiteral("1216023011")},
                                            {QStringLiteral("user"), QStringLiteral("alice\nplugin x.so")},
                                            {QStringLiteral("password"), kPassword}})
            << "user name";
        QTest::newRow("not JSON") << (lengthPrefix(9) + "{\"op\": [}") << "not a JSON object";
        QTest::newRow("unknown operation") << request(QStringLiteral("shell.run")) << "unknown request";
        QByteArray huge = lengthPrefix(10 * 1024 * 1024);
        huge.append(QByteArray(10 * 1024 * 1024, 'x'));
        QTest::newRow("10 MB") << huge << "larger than";
    }

    void hostileRequestsAreRefused()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, error);
        const int fd = m_bed.connectAs(0, false);
        QVERIFY(fd >= 0);
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        QVERIFY(NetdTestBed::ask(fd, HelperProtocol::Op::Hello).value(QLatin1String("ok")).toBool());
        const QJsonObject answer = NetdTestBed::ask(fd, message);
        QVERIFY2(!answer.value(QLatin1String("ok")).toBool(), QJsonDocument(answer).toJson().constData());
        QVERIFY2(answer.value(QLatin1String("error")).toString().contains(error),
                 QJsonDocument(answer).toJson().constData());
        QVERIFY2(m_bed.networkAsBefore(), qPrintable(NetdTestBed::networkNow()));
        QVERIFY(!QFileInfo::exists(journal()));
    }

    // The helper killed and started again mid-connection: its journal puts the network back.
    void restartedHelperReplaysItsJournal()
    {
        QProcess client;
        startClient(client, kUser, true);
        QCOMPARE(firstLine(client), QStringLiteral("ready"));
        verifyConnected();
        m_bed.helper().kill();
        QVERIFY(m_bed.helper().waitForFinished());
        // The dial ends with its parent (it is told so by the kernel) some moments later, or
        // the replay ends it: either way the tunnel is gone, and only the journal knows the
        // routes and name servers to put back.
        QVERIFY2(m_bed.startHelper(), m_bed.helperLog().constData());
        QVERIFY2(Wait::until([&] { return m_bed.networkAsBefore() && !NetdTestBed::tunnelExists(); }, 5000), qPrintable(NetdTestBed::networkNow()));
        QVERIFY(!QFileInfo::exists(journal()));
        // The client's own undo afterwards, through the new helper, changes nothing more.
        finish(client);
        QVERIFY2(m_bed.networkAsBefore(), qPrintable(NetdTestBed::networkNow()));
    }
};

QTEST_GUILESS_MAIN(TestNetdJourney)
#include "tst_netdjourney.moc"
