// kelvo-cli connect as a user through the network helper, with the fake pppd in private
// namespaces: the helper killed (a crash) and started again while the client is connected. The
// dial and the network went with the helper (its successor replays its journal), so the client
// treats the end of its helper connection as a drop: without redial it ends with the drop's
// status, with redial it is connected again through the new helper.
#include "core/Wait.h"
#include "support/NetdTestBed.h"
#include "support/SimServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

constexpr uid_t kUser = 4243;
constexpr uid_t kOtherMember = 4245;
const QString kServer = NetdTestBed::kServer;

QJsonObject simConfig()
{
    const QJsonObject line{{QStringLiteral("name"), QStringLiteral("lab-a")},
                           {QStringLiteral("name_en"), QStringLiteral("lab-a")},
                           {QStringLiteral("name_tw"), QStringLiteral("lab-a")},
                           {QStringLiteral("server"), kServer},
                           {QStringLiteral("onlinerate"), QStringLiteral("90%")},
                           {QStringLiteral("l2tp"), 1},
                           {QStringLiteral("kind"), QStringLiteral("1")},
                           {QStringLiteral("auth"), QStringLiteral("own")}};
    const QJsonObject area{{QStringLiteral("name"), QStringLiteral("Lab")},
                           {QStringLiteral("name_en"), QStringLiteral("Lab")},
                           {QStringLiteral("name_tw"), QStringLiteral("Lab")},
                           {QStringLiteral("lines"), QJsonArray{line}}};
    const QJsonObject account{{QStringLiteral("user"), QStringLiteral("alice")},
                              {QStringLiteral("password"), NetdTestBed::kPassword},
                              {QStringLiteral("answer"), QStringLiteral("Time left: 30 days")},
                              {QStringLiteral("daysleft"), 30},
                              {QStringLiteral("currentip"), QStringLiteral("198.51.100.23")},
                              {QStringLiteral("areas"), QJsonArray{area}}};
    const QJsonObject discovery{{QStringLiteral("userpeerip"), QStringLiteral("127.0.0.1")},
                                {QStringLiteral("directip"), QStringLiteral("127.0.0.9")},
                                {QStringLiteral("version"), QStringLiteral("2020.4")},
                                {QStringLiteral("updatemode"), QStringLiteral("1")},
                                {QStringLiteral("ipshowhost"), QStringLiteral("127.0.0.1:{port}")},
                                {QStringLiteral("accounthost"), QStringLiteral("127.0.0.1:{port}")},
                                {QStringLiteral("downloadpage"),
                                 QStringLiteral("http://127.0.0.1:{port}/kelvoclient/download.htm(download)")},
                                {QStringLiteral("ipchangeflag"), QStringLiteral("2")}};
    return {{QStringLiteral("discovery"), discovery}, {QStringLiteral("accounts"), QJsonArray{account}}};
}

} // namespace

class TestNetdHelperRestart : public QObject
{
    Q_OBJECT

    NetdTestBed m_bed;
    SimServer m_sim;
    QString m_skip;

    QString m_profile;

    // The user's kelvo-cli with this test's profile and the user's own state.
    QStringList cliArgs(const QString &home, const QStringList &command) const
    {
        return QStringList{QStringLiteral("--profile"), m_profile, QStringLiteral("--platform"),
                           QStringLiteral("helper"), QStringLiteral("--state-dir"), home + QStringLiteral("/state")} +
               command;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_skip = m_bed.setUp({QStringLiteral("default via 192.168.77.1 dev veth0 metric 10 proto dhcp")});
        if (!m_skip.isEmpty())
            return;
        QString error;
        QVERIFY2(m_sim.start(simConfig(), ServiceProfile::builtIn(), &error), qPrintable(error));
        m_profile = m_bed.path(QStringLiteral("client.profile"));
        QFile profile(m_profile);
        QVERIFY(profile.open(QIODevice::WriteOnly));
        profile.write(m_sim.clientProfile().toText().toUtf8());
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

    void cleanupTestCase() { m_bed.stopHelper(); }

    void restartedHelperIsADrop_data()
    {
        QTest::addColumn<bool>("redial");
        QTest::addColumn<bool>("otherDials");
        QTest::newRow("redial off: the run ends with the drop") << false << false;
        QTest::newRow("redial on: connected again") << true << false;
        // The new helper numbers its dials afresh: another member's dial there is not this
        // client's tunnel.
        QTest::newRow("another member dials on the new helper") << false << true;
    }

    // The timers run at their own pace: the drop watch's first look comes 20 s after the
    // connection, the traffic line's every 4 s. The helper is killed as soon as the client is
    // connected, so the drop is to be told well before that first look.
    void restartedHelperIsADrop()
    {
        QFETCH(bool, redial);
        QFETCH(bool, otherDials);
        const QString program = TestSupport::programPath("KELVO_CLI");
        QProcess settings;
        const QString home = m_bed.runAs(settings, kUser, true);
        settings.start(program, cliArgs(home, {QStringLiteral("settings"), QStringLiteral("set"),
                                               QStringLiteral("redialcheck"),
                                               redial ? QStringLiteral("on") : QStringLiteral("off"),
                                               QStringLiteral("redialtime"), QStringLiteral("15")}));
        QVERIFY(settings.waitForFinished(30000));
        QVERIFY2(settings.exitCode() == 0, settings.readAllStandardError().constData());

        QProcess cli;
        m_bed.runAs(cli, kUser, true);
        cli.setProcessChannelMode(QProcess::MergedChannels);
        cli.start(program, cliArgs(home, {QStringLiteral("connect"), QStringLiteral("--user"), QStringLiteral("alice"),
                                          QStringLiteral("--password-stdin"), QStringLiteral("--lang"),
                                          QStringLiteral("en"), QStringLiteral("--area"), QStringLiteral("Lab"),
                                          QStringLiteral("--line"), QStringLiteral("lab-a"),
                                          QStringLiteral("--protocol"), QStringLiteral("pptp")}));
        QVERIFY(cli.waitForStarted());
        cli.write((NetdTestBed::kPassword + QLatin1Char('\n')).toUtf8());
        cli.closeWriteChannel();
        QString out;
        const auto seen = [&](const QString &text) {
            out += QString::fromUtf8(cli.readAll());
            return int(out.count(text));
        };
        const QString connected = QStringLiteral("state: connected\n");
        const QString dropped = QStringLiteral("status: Disconnected\n");
        QVERIFY2(Wait::until([&] { return seen(connected) == 1 || cli.state() == QProcess::NotRunning; }, 60000) &&
                     seen(connected) == 1,
                 qPrintable(out));
        QVERIFY(NetdTestBed::tunnelExists());

        // The client tells the drop before the helper is back, as when the service manager
        // restarts it: the redial waits for the new helper.
        m_bed.killHelper();
        QVERIFY2(Wait::until([&] { return seen(dropped) == 1; }, 10000), qPrintable(out));
        QVERIFY2(m_bed.startHelper(), m_bed.helperLog().constData());
        QProcess other;
        if (otherDials) {
            const QString otherHome = m_bed.runAs(other, kOtherMember, true);
            other.start(m_bed.bin() + QStringLiteral("/kelvo-netd-client"),
                        {QStringLiteral("--state-dir"), otherHome + QStringLiteral("/state"), QStringLiteral("--entry"),
                         QStringLiteral("1216023012"), QStringLiteral("--server"), kServer, QStringLiteral("--user"),
                         QStringLiteral("alice"), QStringLiteral("--direct"), QStringLiteral("198.51.100.8"),
                         QStringLiteral("--dns"), QStringLiteral("192.168.77.1"), QStringLiteral("--set-dns"),
                         QStringLiteral("9.9.9.9")});
            QVERIFY(other.waitForStarted());
            other.write((NetdTestBed::kPassword + QLatin1Char('\n')).toUtf8());
        }
        if (!redial) {
            QVERIFY2(Wait::until([&] { return cli.state() == QProcess::NotRunning; }, 30000), qPrintable(out));
            QVERIFY2(cli.exitCode() != 0, qPrintable(out));
        } else {
            QVERIFY2(Wait::until([&] { return seen(connected) == 2 || cli.state() == QProcess::NotRunning; }, 60000) &&
                         seen(connected) == 2,
                     qPrintable(out));
            QVERIFY(NetdTestBed::tunnelExists());
            ::kill(pid_t(cli.processId()), SIGTERM);
            QVERIFY(cli.waitForFinished(30000));
            QCOMPARE(cli.exitCode(), 0);
        }
        if (otherDials) {
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(30000));
        }
    }
};

QTEST_GUILESS_MAIN(TestNetdHelperRestart)
#include "tst_netdhelperrestart.moc"
