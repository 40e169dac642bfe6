/*
 * Tests how the client finds its account host: the parsing of the discovery answer, and which
 * session fields runDiscovery() fills when the primary host answers, when only the fallback does,
 * and when neither does. The parsing rows need no server. The other tests start a simulator and
 * take the client's profile from it afterwards, changing that profile where a host has to be down.
 */
#include "core/Session.h"
#include "service/Discovery.h"
#include "service/HttpTransport.h"
#include "support/SimServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

namespace {
QStringList texts(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}
} // namespace

class DiscoveryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("netinfo");
        QTest::addColumn<QStringList>("values"); // userpeerip directip version mode ipshowhost host download flag
        // The answer is split at "|" and the first two fields again at "-". Of
        // "2020.5-3-x-y-ip.host:81" the first, second and fifth parts are used. The download
        // address ends at its parenthesis.
        QTest::newRow("full") << "1.2.3.4-5.6.7.8|2020.5-3-x-y-ip.host:81|acct:8080|http://dl/page(note)|2"
                              << texts({"1.2.3.4", "5.6.7.8", "2020.5", "3", "ip.host:81", "acct:8080",
                                        "http://dl/page", "2"});
        // With nothing before the parenthesis, the text inside it is taken as the download
        // address.
        QTest::newRow("page in parentheses") << "a-b|v|h|(page)|1" << texts({"a", "b", "v", "", "", "h", "page", "1"});
        QTest::newRow("fewer fields") << "a-b|v-1" << texts({"a", "b", "v", "1", "", "", "", ""});
        // The leading empty pieces do not count as fields, so "a-b" is still read as the first
        // one.
        QTest::newRow("empty pieces dropped") << "||a-b|v" << texts({"a", "b", "v", "", "", "", "", ""});
        QTest::newRow("extra fields ignored") << "a|b|c|d|e|f" << texts({"a", "", "b", "", "", "c", "d", "e"});
    }

    void parse()
    {
        QFETCH(QString, netinfo);
        QFETCH(QStringList, values);
        const DiscoveryAnswer a = DiscoveryAnswer::parse(netinfo);
        // The order has to match the list beside the "values" column.
        const QStringList got = {a.userpeerip, a.directip, a.latestversion, a.updatemode,
                                 a.ipshowhost, a.host,     a.downloadurl,   a.ipchangeflag};
        QCOMPARE(got, values);
    }

    void primaryHostAnswers()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start({{QStringLiteral("discovery"),
                             QJsonObject{{QStringLiteral("accounthost"), QStringLiteral("acct.example:81")},
                                         {QStringLiteral("downloadpage"), QStringLiteral("http://dl/x(new)")}}}},
                           ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        const ServiceProfile profile = sim.clientProfile();
        Session session;
        QVERIFY(runDiscovery(session, profile, HttpTransport(profile.codePage)));
        QCOMPARE(session.accounthost, QStringLiteral("acct.example:81"));
        // The fallback host is recorded as the backup even though the primary one answered.
        QCOMPARE(session.backuphost, profile.fallbackHost);
        QCOMPARE(session.ipshowhost, sim.host());
        QCOMPARE(session.downloadurl, QStringLiteral("http://dl/x"));
        QCOMPARE(session.ipchangeflag, QStringLiteral("2"));
        QCOMPARE(sim.requests().size(), 1);
        QCOMPARE(sim.requests()[0].value(QStringLiteral("path")).toString(),
                 QStringLiteral("/sysadmin/useradmin/netcheckkelvo20204.php"));
    }

    // The primary host down: the fallback host (with its port) becomes accounthost, and the host
    // its answer names becomes backuphost.
    void fallbackHostAnswers()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start({{QStringLiteral("discovery"),
                             QJsonObject{{QStringLiteral("accounthost"), QStringLiteral("named.example:82")}}}},
                           ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        ServiceProfile profile = sim.clientProfile();
        // The closed port takes down the primary host only: the fallback host carries its own port
        // and now leads to the simulator.
        profile.discoveryPort = SimServer::closedPort();
        profile.fallbackHost = sim.host();
        Session session;
        QVERIFY(runDiscovery(session, profile, HttpTransport(profile.codePage)));
        QCOMPARE(session.accounthost, sim.host());
        QCOMPARE(session.backuphost, QStringLiteral("named.example:82"));
        // The simulator sees the client come from loopback and reports that address back.
        QCOMPARE(session.userpeerip, QStringLiteral("127.0.0.1"));
    }

    // An empty answer of the primary host counts as no answer.
    void bothHostsDownLeaveTheSessionAlone()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start({{QStringLiteral("faults"),
                             QJsonArray{QJsonObject{{QStringLiteral("endpoint"), QStringLiteral("netcheck")},
                                                    {QStringLiteral("kind"), QStringLiteral("empty")}}}}},
                           ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        const ServiceProfile profile = sim.clientProfile();
        Session session;
        // A marker value: a failed discovery must neither overwrite nor clear what the session
        // already held.
        session.accounthost = QStringLiteral("before");
        QVERIFY(!runDiscovery(session, profile, HttpTransport(profile.codePage)));
        QCOMPARE(session.accounthost, QStringLiteral("before"));
        QVERIFY(session.backuphost.isEmpty());
        // The empty answer is not asked for again; the simulator sees a single request.
        QCOMPARE(sim.requests().size(), 1);
        QCOMPARE(networkMessage(2),
                 QStringLiteral("network quality is poor, please try connecting again or try again later"));
    }
};

// The generated main() runs the private slots as tests, pairing parse() with the rows of
// parse_data().
QTEST_MAIN(DiscoveryTest)
#include "tst_discovery.moc"
