#include "support/CliProcess.h"
#include "support/SimServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// kelvo-cli lines against the simulator with the demo configuration: the whole login on the
// wire, the catalogue in each language, and the refusals.
class CliLinesTest : public QObject
{
    Q_OBJECT

private:
    struct Run {
        int status = -1;
        QString out;
        QString err;
    };

    Run lines(const ServiceProfile &profile, const QStringList &options, const QByteArray &password)
    {
        QTemporaryDir dir;
        const QString profilePath = dir.filePath(QStringLiteral("client.profile"));
        QFile file(profilePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(profile.toText().toUtf8()) < 0)
            return {};
        file.close();
        const CliResult r = runKelvoCli(QStringList{QStringLiteral("--profile"), profilePath, QStringLiteral("lines"),
                                                    QStringLiteral("--password-stdin")} +
                                            options,
                                        password);
        return {r.status, r.out, r.err};
    }

    static QStringList demoOptions(const char *lang)
    {
        return {QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--lang"), QLatin1String(lang)};
    }

private Q_SLOTS:
    void listsTheCatalogue_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("firstArea");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("zh") << "zh"
                            << ""
                            << "[电信线路]"
                            << "上海01\t98%\t支持\t1";
        QTest::newRow("en") << "en"
                            << "_en"
                            << "[Telecom]"
                            << "Shanghai 01\t98%\tyes\t1";
        QTest::newRow("tw") << "tw"
                            << "_tw"
                            << "[電信線路]"
                            << "上海01\t98%\t支持\t1";
    }

    void listsTheCatalogue()
    {
        QFETCH(QString, lang);
        QFETCH(QString, variant);
        QFETCH(QString, firstArea);
        QFETCH(QString, firstLine);
        SimServer sim;
        QString error;
        QVERIFY2(sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error), qPrintable(error));
        const Run run = lines(sim.clientProfile(), demoOptions(qPrintable(lang)), "demo123\n");
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QStringList out = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(out.value(0), firstArea);
        QCOMPARE(out.value(1), firstLine);
        QCOMPARE(out.filter(QRegularExpression(QStringLiteral("^\\["))).size(), 4);
        QCOMPARE(out.size(), 4 + 24);

        const auto requests = sim.requests();
        QCOMPARE(requests.size(), 3);
        const QString prefix = QStringLiteral("/sysadmin/useradmin/");
        QCOMPARE(requests[0].value(QStringLiteral("path")).toString(),
                 prefix + QStringLiteral("netcheckkelvo20204.php"));
        QCOMPARE(requests[0].value(QStringLiteral("userAgent")).toString(), QStringLiteral("iisuser_class"));
        QCOMPARE(requests[1].value(QStringLiteral("path")).toString(),
                 prefix + QStringLiteral("usercheckkelvo20204%1.php").arg(variant));
        QCOMPARE(requests[1].value(QStringLiteral("body")).toString(), QStringLiteral("UserID=demo&Upassword=demo123"));
        QCOMPARE(requests[1].value(QStringLiteral("userAgent")).toString(),
                 QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(requests[2].value(QStringLiteral("path")).toString(),
                 prefix + QStringLiteral("vpnlistkelvo20204%1.php").arg(variant));
        QVERIFY(requests[2].value(QStringLiteral("query")).toString().endsWith(QStringLiteral("&&viewuser=demo")));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "demo" << QByteArray("nope\n") << "The user name or password is incorrect";
        QTest::newRow("trial used up") << "trial" << QByteArray("demo123\n")
                                       << "This account free test time has run out, please register normal account";
        QTest::newRow("empty password") << "demo" << QByteArray("\n") << "Password cannot be empty";
        QTest::newRow("empty user") << "" << QByteArray("demo123\n") << "The user name cannot be empty";
    }

    void refusals()
    {
        QFETCH(QString, user);
        QFETCH(QByteArray, password);
        QFETCH(QString, message);
        SimServer sim;
        QString error;
        QVERIFY2(sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error), qPrintable(error));
        const Run run =
            lines(sim.clientProfile(), {QStringLiteral("--user"), user, QStringLiteral("--lang"), QStringLiteral("en")},
                  password);
        QVERIFY(run.status != 0);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }

    // An expired account still logs in, with the expiry message.
    void expiredAccountStillLists()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error), qPrintable(error));
        const Run run =
            lines(sim.clientProfile(),
                  {QStringLiteral("--user"), QStringLiteral("expired"), QStringLiteral("--lang"), QStringLiteral("zh")},
                  "demo123\n");
        QCOMPARE(run.status, 0);
        QVERIFY(run.err.contains(QStringLiteral("此帐户已过期，请及时充值后才能使用此功能")));
        QVERIFY(run.out.startsWith(QStringLiteral("[电信线路]\n")));
    }

    void bothDiscoveryHostsDown()
    {
        ServiceProfile profile = ServiceProfile::builtIn();
        profile.discoveryHost = QStringLiteral("127.0.0.1");
        profile.discoveryPort = SimServer::closedPort();
        profile.fallbackHost = QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort());
        const Run run = lines(profile, demoOptions("zh"), "demo123\n");
        QVERIFY(run.status != 0);
        QCOMPARE(run.err.count(QStringLiteral("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试")), 1);
    }

    // A newer client: the notice is printed; an offered update is declined and the login goes on,
    // a forced one ends before the credential check with the download page and its own status.
    void updatePolicy_data()
    {
        QTest::addColumn<QString>("updatemode");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("requests");
        QTest::newRow("offered") << "1" << 0 << 3;
        QTest::newRow("forced") << "3" << 3 << 1;
    }

    void updatePolicy()
    {
        QFETCH(QString, updatemode);
        QFETCH(int, status);
        QFETCH(int, requests);
        QFile demo(SimServer::demoConfigPath());
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QJsonObject config = QJsonDocument::fromJson(demo.readAll()).object();
        QJsonObject discovery = config.value(QStringLiteral("discovery")).toObject();
        discovery.insert(QStringLiteral("version"), QStringLiteral("2020.5"));
        discovery.insert(QStringLiteral("updatemode"), updatemode);
        config.insert(QStringLiteral("discovery"), discovery);
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config, ServiceProfile::builtIn(), &error), qPrintable(error));
        const Run run = lines(sim.clientProfile(), demoOptions("en"), "demo123\n");
        QCOMPARE(run.status, status);
        QVERIFY(run.err.contains(QStringLiteral("There have been updated version")));
        QCOMPARE(run.err.contains(QStringLiteral("/kelvoclient/download.htm")), status != 0);
        QCOMPARE(run.out.startsWith(QStringLiteral("[Telecom]\n")), status == 0);
        QCOMPARE(sim.requests().size(), requests);
    }
};

QTEST_MAIN(CliLinesTest)
#include "tst_clilines.moc"
