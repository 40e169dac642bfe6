// What one client of the network helper can do to another, and to the machine: each connection
// names only what it made itself. Real users (their uids, the helper's group for members) speak
// the raw protocol to kelvo-netd as root, in private namespaces with the fake pppd.
#include "core/Wait.h"
#include "netd/NetdSession.h"
#include "platform/helper/HelperProtocol.h"
#include "platform/linux/LinuxProcessLiveness.h"
#include "platform/linux/LinuxServiceControl.h"
#include "support/NetdTestBed.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <net/if.h>
#include <unistd.h>

using namespace HelperProtocol;

namespace {

constexpr uid_t kFirst = 4243;
constexpr uid_t kSecond = 4245;
const QString kEntry = QStringLiteral("1216023011");
const QString kOtherServer = QStringLiteral("198.51.100.66");

QJsonObject entryArgs(const QString &name, const QString &server)
{
    return {{QStringLiteral("entry"), toJson(DialEntry{name, server, {}, DialProtocol::Pptp})}};
}

QJsonObject credentialArgs(const QString &name, const QString &password)
{
    return {{QStringLiteral("entry"), name},
            {QStringLiteral("user"), QString::fromLatin1(QByteArrayLiteral("alice").toBase64())},
            {QStringLiteral("password"), QString::fromLatin1(password.toUtf8().toBase64())}};
}

QJsonObject handleArgs(qint64 handle)
{
    return {{QStringLiteral("handle"), double(handle)}};
}

bool ok(const QJsonObject &answer)
{
    return answer.value(QLatin1String("ok")).toBool();
}

QByteArray show(const QJsonObject &answer)
{
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

int code(const QJsonObject &answer)
{
    return answer.value(QLatin1String("result")).toObject().value(QLatin1String("code")).toInt(-1);
}

// Our table as the kernel has it; empty when there is none.
QString ourTable()
{
    QProcess nft;
    nft.start(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"),
                                      QStringLiteral("kelvo")});
    nft.waitForFinished(10000);
    return nft.exitCode() == 0 ? QString::fromUtf8(nft.readAllStandardOutput()) : QString();
}

QJsonObject firewallArgs(bool tunnel, const QJsonArray &hosts)
{
    return {{QStringLiteral("ipv6block"), true},
            {QStringLiteral("killswitch"), true},
            {QStringLiteral("lan"), true},
            {QStringLiteral("tunnel"), tunnel},
            {QStringLiteral("hosts"), hosts}};
}

} // namespace

class TestNetdSessions : public QObject
{
    Q_OBJECT

    NetdTestBed m_bed;
    QString m_skip;
    QList<int> m_open;

    // A greeted connection as the user; closed at the test's cleanup.
    int member(uid_t uid)
    {
        const int fd = m_bed.connectAs(uid, true);
        if (fd >= 0) {
            m_open << fd;
            if (!ok(NetdTestBed::ask(fd, Op::Hello)))
                return -1;
        }
        return fd;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A default route with metrics of its own, and one that leads nowhere: both must survive
        // the block exactly.
        m_skip =
            m_bed.setUp({QStringLiteral("default via 192.168.77.1 dev veth0 metric 10 proto dhcp mtu 1400 advmss 1360"),
                         QStringLiteral("unreachable default metric 500")});
    }

    void init()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        if (m_bed.helper().state() == QProcess::NotRunning)
            QVERIFY2(m_bed.startHelper(), m_bed.helperLog().constData());
        QVERIFY2(m_bed.networkAsBefore(), qPrintable(NetdTestBed::ipRoutes()));
    }

    void cleanup()
    {
        for (const int fd : std::as_const(m_open))
            ::close(fd);
        m_open.clear();
        if (m_skip.isEmpty())
            QVERIFY2(Wait::until([&] { return m_bed.networkAsBefore(); }, 5000), qPrintable(NetdTestBed::ipRoutes()));
    }

    // A second member can neither rewrite, dial, see nor end the first member's entry or dial, at
    // any point of the first one's connect; the first one's dial reaches its own server with its
    // own password.
    void secondMemberCannotTouchTheFirstsEntryOrDial()
    {
        const int first = member(kFirst);
        const int second = member(kSecond);
        QVERIFY(first >= 0 && second >= 0);
        QFile::remove(m_bed.path(QStringLiteral("pppd.log")));
        const QJsonObject byName{{QStringLiteral("entry"), kEntry}};
        // The second member between each step of the first one's connect: each request refused or
        // answered as if the entry did not exist.
        const auto interleave = [&] {
            const struct {
                QString op;
                QJsonObject args;
            } attempts[] = {
                {Op::WriteEntry, entryArgs(kEntry, kOtherServer)},
                {Op::SetCredentials, credentialArgs(kEntry, QStringLiteral("guess"))},
                {Op::Dial, byName},
                {Op::DeleteEntry, byName},
            };
            for (const auto &a : attempts) {
                const QJsonObject answer = NetdTestBed::ask(second, a.op, a.args);
                if (ok(answer) && code(answer) == 0)
                    return QStringLiteral("%1 was done: %2").arg(a.op, QString::fromUtf8(show(answer)));
            }
            const QJsonObject exists = NetdTestBed::ask(second, Op::EntryExists, byName);
            if (exists.value(QLatin1String("result")).toBool())
                return QStringLiteral("the entry is visible to the second member");
            return QString();
        };
        QCOMPARE(code(NetdTestBed::ask(first, Op::WriteEntry, entryArgs(kEntry, NetdTestBed::kServer))), 0);
        QCOMPARE(interleave(), QString());
        QCOMPARE(code(NetdTestBed::ask(first, Op::SetCredentials, credentialArgs(kEntry, NetdTestBed::kPassword))), 0);
        QCOMPARE(interleave(), QString());
        const QJsonObject dialled = NetdTestBed::ask(first, Op::Dial, byName);
        QCOMPARE(code(dialled), 0);
        const qint64 handle =
            qint64(dialled.value(QLatin1String("result")).toObject().value(QLatin1String("handle")).toDouble());
        QVERIFY(Wait::until([&] { return m_bed.pppdLog().contains("up kelvoppp0"); }, 10000));
        QVERIFY2(m_bed.pppdLog().contains(NetdTestBed::kServer.toUtf8()), m_bed.pppdLog().constData());
        QVERIFY2(!m_bed.pppdLog().contains(kOtherServer.toUtf8()), m_bed.pppdLog().constData());
        QVERIFY2(m_bed.pppdLog().contains("up kelvoppp0") && !m_bed.pppdLog().contains("auth failed"),
                 m_bed.pppdLog().constData());

        // The dial's process, as its owner sees it.
        qint64 pid = 0;
        for (const QJsonValue &p : NetdTestBed::ask(first, Op::Processes).value(QLatin1String("result")).toArray()) {
            if (processFromJson(p).executable == QLatin1String("fake-pppd"))
                pid = processFromJson(p).pid;
        }
        QVERIFY(pid > 0);
        const QJsonObject byPid{{QStringLiteral("pid"), double(pid)}};
        const struct {
            QString op;
            QJsonObject args;
        } probes[] = {
            {Op::DialStatus, handleArgs(handle)},
            {Op::Projection, handleArgs(handle)},
            {Op::Counters, handleArgs(handle)},
            {Op::ResetCounters, handleArgs(handle)},
            {Op::CommandLine, byPid},
            {Op::StartMark, byPid},
            {Op::Terminate, byPid},
            // Every look-up of the computer through another member's tunnel.
            {Op::SetTunnelNameServers,
             {{QStringLiteral("adapter"), QStringLiteral("kelvoppp0")},
              {QStringLiteral("servers"), QJsonArray{QStringLiteral("1.1.1.1")}}}},
        };
        for (const auto &p : probes) {
            const QJsonObject answer = NetdTestBed::ask(second, p.op, p.args);
            QVERIFY2(!ok(answer), qPrintable(p.op + QLatin1Char(' ') + QString::fromUtf8(show(answer))));
        }
        QJsonObject hangUp = handleArgs(handle);
        hangUp.insert(QStringLiteral("waitMs"), 1000);
        NetdTestBed::ask(second, Op::HangUp, hangUp);
        const QJsonObject active = NetdTestBed::ask(second, Op::ActiveDial);
        QCOMPARE(active.value(QLatin1String("result")).toObject().value(QLatin1String("handle")).toInt(-1), 0);
        const QJsonObject listed = NetdTestBed::ask(second, Op::Processes);
        QVERIFY2(listed.value(QLatin1String("result")).toArray().isEmpty(), show(listed).constData());
        // The second member's goodbye changes nothing of the first one's.
        NetdTestBed::ask(second, Op::Release);
        ::close(second);
        m_open.removeAll(second);
        QTest::qWait(200); // lets a wrong clean-up happen, if any would
        QVERIFY(NetdTestBed::tunnelExists());
        QCOMPARE(NetdTestBed::ask(first, Op::DialStatus, handleArgs(handle))
                     .value(QLatin1String("result"))
                     .toObject()
                     .value(QLatin1String("state"))
                     .toInt(),
                 DialState::Connected);
    }

    // An entry outlives neither its session nor a rewrite of its credentials: a client that comes
    // later cannot dial what the first one left, and a rewritten entry has no password.
    void entriesAndCredentialsDoNotOutliveTheirSession()
    {
        const int first = member(kFirst);
        QVERIFY(first >= 0);
        QCOMPARE(code(NetdTestBed::ask(first, Op::WriteEntry, entryArgs(kEntry, NetdTestBed::kServer))), 0);
        QCOMPARE(code(NetdTestBed::ask(first, Op::SetCredentials, credentialArgs(kEntry, NetdTestBed::kPassword))), 0);
        // Written again (to another server), the entry has no credentials left.
        QCOMPARE(code(NetdTestBed::ask(first, Op::WriteEntry, entryArgs(kEntry, kOtherServer))), 0);
        const QJsonObject dialled = NetdTestBed::ask(first, Op::Dial, {{QStringLiteral("entry"), kEntry}});
        QVERIFY2(code(dialled) != 0, show(dialled).constData());
        QCOMPARE(code(NetdTestBed::ask(first, Op::SetCredentials, credentialArgs(kEntry, NetdTestBed::kPassword))), 0);
        // A second member tries to take the network meanwhile; then the first one goes.
        const int second = member(kSecond);
        QVERIFY(second >= 0);
        NetdTestBed::ask(second, Op::WriteEntry, entryArgs(QStringLiteral("other"), kOtherServer));
        ::close(first);
        m_open.removeAll(first);
        QVERIFY(Wait::until(
            [&] { return !QFileInfo::exists(m_bed.runtimeDir() + QStringLiteral("/entries/%1.options").arg(kEntry)); },
            5000));
        // A later client cannot dial the entry the first one left.
        const int third = member(kSecond);
        QVERIFY(third >= 0);
        const QJsonObject later = NetdTestBed::ask(third, Op::Dial, {{QStringLiteral("entry"), kEntry}});
        QVERIFY2(!ok(later) || code(later) != 0, show(later).constData());
        QVERIFY(!NetdTestBed::tunnelExists());
    }

    // Routes of ours only as a connection needs them: no default route but through the client's own
    // tunnel, host routes only through the default route's gateway, no chosen source, no forced
    // on-link gateway, and at most 64 of them.
    void routesAreLimitedToWhatAConnectionNeeds()
    {
        const int first = member(kFirst);
        QVERIFY(first >= 0);
        const int lan = int(if_nametoindex("veth0"));
        const auto ours = [lan](const QString &destination, const QString &mask, const QString &nextHop) {
            RouteRow row;
            row.destination = destination;
            row.mask = mask;
            row.nextHop = nextHop;
            row.interfaceIndex = lan;
            row.ours = true;
            return row;
        };
        const QString host = QStringLiteral("255.255.255.255");
        const QString any = QStringLiteral("0.0.0.0");
        RouteRow sourced = ours(QStringLiteral("10.9.0.1"), host, QStringLiteral("192.168.77.1"));
        sourced.source = QStringLiteral("192.168.77.2");
        RouteRow onLink = ours(QStringLiteral("10.9.0.2"), host, QStringLiteral("10.200.0.1"));
        onLink.onLink = true;
        const struct {
            const char *name;
            RouteRow row;
        } refused[] = {
            {"default via a LAN host", ours(any, any, QStringLiteral("192.168.77.5"))},
            {"default via the gateway", ours(any, any, QStringLiteral("192.168.77.1"))},
            {"default on the LAN", ours(any, any, any)},
            {"host via a LAN host", ours(QStringLiteral("10.9.0.3"), host, QStringLiteral("192.168.77.5"))},
            {"host on the LAN", ours(QStringLiteral("10.9.0.4"), host, any)},
            {"host with a chosen source", sourced},
            {"host via an on-link gateway", onLink},
        };
        for (const auto &r : refused) {
            const QJsonObject answer = NetdTestBed::ask(first, Op::AddRoute, {{QStringLiteral("row"), toJson(r.row)}});
            QVERIFY2(!ok(answer), r.name);
        }
        QCOMPARE(NetdTestBed::ipRoutes(), m_bed.routesBefore());
        // The 65th route is one too many.
        for (int i = 1; i <= NetdSession::kMostRoutes + 1; ++i) {
            const RouteRow row = ours(QStringLiteral("10.8.0.%1").arg(i), host, QStringLiteral("192.168.77.1"));
            const QJsonObject answer = NetdTestBed::ask(first, Op::AddRoute, {{QStringLiteral("row"), toJson(row)}});
            QVERIFY2(ok(answer) == (i <= NetdSession::kMostRoutes),
                     qPrintable(QStringLiteral("route %1: %2").arg(i).arg(QString::fromUtf8(show(answer)))));
        }
    }

    // The block takes away the unicast default route and puts back exactly that one, whether the
    // client puts it back or its connection ends; a default route that leads nowhere stays.
    void theBlockPutsBackExactlyWhatItTook()
    {
        for (const bool clientPutsBack : {true, false}) {
            const int first = member(kFirst);
            QVERIFY(first >= 0);
            QList<RouteRow> taken;
            for (const QJsonValue &v : NetdTestBed::ask(first, Op::Routes).value(QLatin1String("result")).toArray()) {
                const auto row = routeFromJson(v);
                QVERIFY(row);
                if (row->destination != QLatin1String("0.0.0.0") || row->mask != QLatin1String("0.0.0.0"))
                    continue;
                const QJsonObject answer =
                    NetdTestBed::ask(first, Op::DeleteRoute, {{QStringLiteral("row"), toJson(*row)}});
                if (answer.value(QLatin1String("result")).toBool())
                    taken << *row;
            }
            QCOMPARE(taken.size(), 1);
            QCOMPARE(taken.first().nextHop, QStringLiteral("192.168.77.1"));
            QVERIFY2(NetdTestBed::ipRoutes().contains(QStringLiteral("unreachable default")),
                     qPrintable(NetdTestBed::ipRoutes()));
            if (clientPutsBack) {
                const QJsonObject back =
                    NetdTestBed::ask(first, Op::AddRoute, {{QStringLiteral("row"), toJson(taken.first())}});
                QVERIFY2(back.value(QLatin1String("result")).toBool(), show(back).constData());
                QCOMPARE(NetdTestBed::ipRoutes(), m_bed.routesBefore());
            }
            ::close(first);
            m_open.removeAll(first);
            QVERIFY2(Wait::until([&] { return NetdTestBed::ipRoutes() == m_bed.routesBefore(); }, 5000),
                     qPrintable(NetdTestBed::ipRoutes()));
            QVERIFY(!QFileInfo::exists(m_bed.journal()));
        }
    }

    // The helper signals only processes its dials started: a process whose command line merely
    // looks like a dial's (here root's own) is neither shown nor ended.
    void onlyTheDialsOwnProcessesAreSignalled()
    {
        QProcess lookalike;
        const QString dialDirectory = m_bed.runtimeDir() + QStringLiteral("/dial-%1/").arg(kEntry);
        lookalike.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 60; :"),
                                                    dialDirectory + QStringLiteral("options")});
        QVERIFY(lookalike.waitForStarted());
        const auto ending = qScopeGuard([&] {
            lookalike.kill();
            lookalike.waitForFinished();
        });
        const qint64 pid = lookalike.processId();
        QVERIFY(Wait::until([&] { return LinuxServiceControl().commandLine(pid).contains(dialDirectory); }, 5000));
        const int first = member(kFirst);
        QVERIFY(first >= 0);
        const QJsonObject byPid{{QStringLiteral("pid"), double(pid)}};
        for (const QString &op : {Op::Terminate, Op::CommandLine, Op::StartMark}) {
            const QJsonObject answer = NetdTestBed::ask(first, op, byPid);
            QVERIFY2(!ok(answer), qPrintable(op + QLatin1Char(' ') + QString::fromUtf8(show(answer))));
        }
        const QJsonObject listed = NetdTestBed::ask(first, Op::Processes);
        QVERIFY2(listed.value(QLatin1String("result")).toArray().isEmpty(), show(listed).constData());
        QVERIFY(!LinuxProcessLiveness().startMark(pid).isEmpty()); // still runs
    }

    // A name ends where it seems to: a final newline is not taken for the end of the name.
    void namesWithATrailingNewlineAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("server");
        QTest::newRow("entry name") << kEntry + QLatin1Char('\n') << NetdTestBed::kServer;
        QTest::newRow("server name") << kEntry << QStringLiteral("vpn.example.com\n");
    }

    void namesWithATrailingNewlineAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, server);
        const int first = member(kFirst);
        QVERIFY(first >= 0);
        const QJsonObject answer = NetdTestBed::ask(first, Op::WriteEntry, entryArgs(name, server));
        QVERIFY2(!ok(answer) || code(answer) != 0, show(answer).constData());
        QVERIFY(QDir(m_bed.runtimeDir() + QStringLiteral("/entries")).isEmpty());
    }

    // What a client sends reaches the log as one line: it cannot end a line and forge the next.
    void clientTextLogsAsOneLine_data()
    {
        QTest::addColumn<QByteArray>("message");
        const QString forged = QStringLiteral("x\nkelvo-netd: forged line");
        QTest::newRow("request name") << request(forged);
        QTest::newRow("entry name") << request(Op::WriteEntry, entryArgs(forged, NetdTestBed::kServer));
    }

    // The table is made from the session's own facts: its tunnel and its servers, which the client
    // only names by saying whether its tunnel is up; the hosts it adds are single addresses. Only
    // the session that holds the network changes the table, and it goes with that session.
    void firewallIsMadeFromTheSessionsOwnFacts()
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/sbin/nft")))
            QSKIP("the nft program (package nftables) is not there to look at the ruleset");
        const int first = member(kFirst);
        const int second = member(kSecond);
        QVERIFY(first >= 0 && second >= 0);
        QJsonArray tooMany;
        for (int i = 0; i < NetdSession::kMostAllowedHosts + 1; ++i)
            tooMany << QStringLiteral("198.51.%1.%2").arg(i / 200).arg(i % 200 + 1);
        QJsonObject tunnelByName = firewallArgs(false, {});
        tunnelByName.insert(QStringLiteral("tunnel"), QStringLiteral("eth0"));
        const QJsonObject refused[] = {
            firewallArgs(false, {QStringLiteral("10.0.0.0/8")}),
            firewallArgs(false, {QStringLiteral("198.51.100.7 } accept; flush ruleset; {")}),
            firewallArgs(false, {QStringLiteral("0.0.0.0")}),
            firewallArgs(false, {QStringLiteral("255.255.255.255")}),
            firewallArgs(false, tooMany),
            tunnelByName,
        };
        for (const QJsonObject &args : refused) {
            const QJsonObject answer = NetdTestBed::ask(first, Op::FirewallApply, args);
            QVERIFY2(!ok(answer), show(answer).constData());
        }
        QCOMPARE(ourTable(), QString());

        // Before the dial: the kill switch lets through what the client names, and no tunnel.
        QCOMPARE(code(NetdTestBed::ask(first, Op::WriteEntry, entryArgs(kEntry, NetdTestBed::kServer))), 0);
        QVERIFY(ok(NetdTestBed::ask(first, Op::FirewallApply, firewallArgs(true, {QStringLiteral("198.51.100.7")}))));
        QString table = ourTable();
        QVERIFY2(table.contains(QLatin1String("198.51.100.7")) && table.contains(NetdTestBed::kServer) &&
                     !table.contains(QLatin1String("kelvoppp0")),
                 qPrintable(table));
        QVERIFY(NetdTestBed::readAll(m_bed.journal()).contains("firewall"));
        // Another member neither replaces nor removes it.
        QVERIFY(!ok(NetdTestBed::ask(second, Op::FirewallApply, firewallArgs(false, {}))));
        QVERIFY(!ok(NetdTestBed::ask(second, Op::FirewallRemove)));
        QCOMPARE(ourTable(), table);

        // With the session's own tunnel up, the table opens that tunnel.
        QCOMPARE(code(NetdTestBed::ask(first, Op::SetCredentials, credentialArgs(kEntry, NetdTestBed::kPassword))), 0);
        const QJsonObject dialled = NetdTestBed::ask(first, Op::Dial, {{QStringLiteral("entry"), kEntry}});
        QCOMPARE(code(dialled), 0);
        const QJsonObject status =
            handleArgs(qint64(dialled.value(QLatin1String("result")).toObject().value(QLatin1String("handle")).toDouble()));
        QVERIFY(Wait::until(
            [&] {
                return NetdTestBed::ask(first, Op::DialStatus, status)
                           .value(QLatin1String("result"))
                           .toObject()
                           .value(QLatin1String("state"))
                           .toInt() == int(DialState::Connected);
            },
            10000));
        const QJsonObject opened = NetdTestBed::ask(first, Op::FirewallApply, firewallArgs(true, {}));
        QCOMPARE(opened.value(QLatin1String("result")).toObject().value(QLatin1String("tunnel")).toString(),
                 QStringLiteral("kelvoppp0"));
        table = ourTable();
        QVERIFY2(table.contains(QLatin1String("oifname \"kelvoppp0\" accept")) &&
                     !table.contains(QLatin1String("198.51.100.7")),
                 qPrintable(table));

        // The session ends without release: the table goes with the rest, and the journal is empty.
        ::close(first);
        m_open.removeAll(first);
        QVERIFY2(Wait::until([&] { return ourTable().isEmpty() && !NetdTestBed::tunnelExists(); }, 10000), qPrintable(ourTable()));
        QVERIFY(Wait::until([&] { return !NetdTestBed::readAll(m_bed.journal()).contains("firewall"); }, 5000));
    }

    // The helper itself crashes with the table made: the next helper's replay removes it before
    // it takes a client.
    void helperCrashLeavesNoTable()
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/sbin/nft")))
            QSKIP("the nft program (package nftables) is not there to look at the ruleset");
        const int first = member(kFirst);
        QVERIFY(first >= 0);
        QVERIFY(ok(NetdTestBed::ask(first, Op::FirewallApply, firewallArgs(false, {QStringLiteral("198.51.100.7")}))));
        QVERIFY(!ourTable().isEmpty());
        m_bed.killHelper();
        QVERIFY(!ourTable().isEmpty());
        QVERIFY2(m_bed.startHelper(), m_bed.helperLog().constData());
        QCOMPARE(ourTable(), QString());
        QVERIFY(!NetdTestBed::readAll(m_bed.journal()).contains("firewall"));
    }

    void clientTextLogsAsOneLine()
    {
        QFETCH(QByteArray, message);
        const int first = member(kFirst);
        QVERIFY(first >= 0);
        const qsizetype before = m_bed.helperLog().size();
        QVERIFY(!ok(NetdTestBed::ask(first, message)));
        QVERIFY2(Wait::until([&] { return m_bed.helperLog().mid(before).contains("forged line"); }, 5000),
                 m_bed.helperLog().mid(before).constData());
        for (const QByteArray &line : m_bed.helperLog().mid(before).split('\n'))
            QVERIFY2(!line.startsWith("kelvo-netd: forged"), m_bed.helperLog().mid(before).constData());
    }
};

QTEST_GUILESS_MAIN(TestNetdSessions)
#include "tst_netdsessions.moc"
