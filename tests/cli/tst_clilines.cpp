/*
 * Runs the real kelvo-cli as a child process and checks its exit status, stdout and stderr, mostly
 * against a SimServer that the test starts itself. The usual path is: start the simulator, take
 * the client profile that points at it, hand that to the lines() helper with options and a
 * password, then compare the result with the row's expected values. Where the traffic matters, the
 * simulator's recorded requests are checked too. Tests that need unusual service behaviour edit a
 * copy of the demo configuration before the start. The simulators are local to their tests, so no
 * state passes from one test to the next.
 */
#include "support/CliProcess.h"
#include "support/SimServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// kelvo-cli lines against the simulator with the demo configuration: the whole login on the
// wire, the catalogue in each language, and the refusals.
class CliLinesTest : public QObject
{
    Q_OBJECT

private:
    // Options follow the subcommand, while the password goes to the child's stdin as given, so
    // callers supply the ending newline themselves. A profile that cannot be written gives a
    // default CliResult without running anything.
    CliResult lines(const ServiceProfile &profile, const QStringList &options, const QByteArray &password)
    {
        // The directory and the profile in it are deleted when this function returns, which is
        // after runKelvoCli has produced its result.
        QTemporaryDir dir;
        const QString profilePath = dir.filePath(QStringLiteral("client.profile"));
        QFile file(profilePath);
        // QFile::write returns -1 on failure, so only a negative count is an error here.
        if (!file.open(QIODevice::WriteOnly) || file.write(profile.toText().toUtf8()) < 0)
            return {};
        // Closing flushes the buffered text; the child process could otherwise read an empty or
        // partial profile.
        file.close();
        // The profile option is a global one and stands before the subcommand; what the caller
        // passes lands behind it.
        return runKelvoCli(QStringList{QStringLiteral("--profile"), profilePath, QStringLiteral("lines"),
                                       QStringLiteral("--password-stdin")} +
                               options,
                           password);
    }

    // Reads the file afresh on every call, so a test can change the returned object without
    // affecting another test.
    static QJsonObject demoConfig()
    {
        QFile demo(SimServer::demoConfigPath());
        demo.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(demo.readAll()).object();
    }

    // The cells of an aligned output line.
    static QStringList cells(const QString &line)
    {
        // Columns are at least two spaces apart, and a single space belongs to the cell: "Shanghai
        // 01  98%" gives "Shanghai 01" and "98%", and "Online rate" stays whole.
        return line.split(QRegularExpression(QStringLiteral(" {2,}")));
    }

    // Copies lang into a QString, so the pointer need only live for the call.
    static QStringList demoOptions(const char *lang)
    {
        return {QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--lang"), QLatin1String(lang)};
    }

private Q_SLOTS:
    void listsTheCatalogue_data()
    {
        QTest::addColumn<QString>("lang");
        // The suffix that the language adds to the page names of the credential check and the line
        // list; it is empty for zh.
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("firstArea");
        // The cells expected in the first line row: name, online rate, L2TP support and kind. The
        // L2TP cell is a translated word, while the rate and the kind read the same in the three
        // languages.
        QTest::addColumn<QStringList>("firstLine");
        QTest::newRow("zh") << "zh"
                            << ""
                            << "[电信线路]"
                            << QStringList{u"上海01"_qs, u"98%"_qs, u"支持"_qs, u"1"_qs};
        QTest::newRow("en") << "en"
                            << "_en"
                            << "[Telecom]"
                            << QStringList{u"Shanghai 01"_qs, u"98%"_qs, u"yes"_qs, u"1"_qs};
        QTest::newRow("tw") << "tw"
                            << "_tw"
                            << "[電信線路]"
                            << QStringList{u"上海01"_qs, u"98%"_qs, u"支持"_qs, u"1"_qs};
    }

    void listsTheCatalogue()
    {
        QFETCH(QString, lang);
        QFETCH(QString, variant);
        QFETCH(QString, firstArea);
        QFETCH(QStringList, firstLine);
        SimServer sim;
        QString error;
        QVERIFY2(sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error), qPrintable(error));
        // The bytes behind qPrintable live until the end of this statement, long enough for
        // demoOptions to copy them.
        const CliResult run = lines(sim.clientProfile(), demoOptions(qPrintable(lang)), "demo123\n");
        QVERIFY2(run.status == 0, qPrintable(run.err));
        // Blank lines are dropped, so index 0 is the first area, 1 its column headings and 2 its
        // first line, and the total below counts printed text only.
        const QStringList out = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(out.value(0), firstArea);
        // The headings are expected in English for zh and tw as well; only the area and line texts
        // follow the language.
        QCOMPARE(cells(out.value(1)), (QStringList{u"Line"_qs, u"Online rate"_qs, u"L2TP"_qs, u"Kind"_qs}));
        QCOMPARE(cells(out.value(2)), firstLine);
        QCOMPARE(out.filter(QRegularExpression(QStringLiteral("^\\["))).size(), 4);
        // 32 rows: 4 area names, 4 rows of column headings and 24 lines.
        QCOMPARE(out.size(), 4 + 4 + 24);

        const auto requests = sim.requests();
        // One login is exactly three requests in this order: discovery, credential check, line
        // list. A retry or an extra request fails here.
        QCOMPARE(requests.size(), 3);
        const QString prefix = QStringLiteral("/sysadmin/useradmin/");
        // The discovery page has no language suffix, unlike the two pages after it.
        QCOMPARE(requests[0].value(QStringLiteral("path")).toString(),
                 prefix + QStringLiteral("netcheckkelvo20204.php"));
        QCOMPARE(requests[0].value(QStringLiteral("userAgent")).toString(), QStringLiteral("iisuser_class"));
        // For en this becomes usercheckkelvo20204_en.php, for zh usercheckkelvo20204.php.
        QCOMPARE(requests[1].value(QStringLiteral("path")).toString(),
                 prefix + QStringLiteral("usercheckkelvo20204%1.php").arg(variant));
        // The newline that ended the password on stdin must not reach the service.
        QCOMPARE(requests[1].value(QStringLiteral("body")).toString(), QStringLiteral("UserID=demo&Upassword=demo123"));
        QCOMPARE(requests[1].value(QStringLiteral("userAgent")).toString(),
                 QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
        QCOMPARE(requests[2].value(QStringLiteral("path")).toString(),
                 prefix + QStringLiteral("vpnlistkelvo20204%1.php").arg(variant));
        // Only the end of the query is fixed, including its doubled ampersand; what comes before
        // it is not compared.
        QVERIFY(requests[2].value(QStringLiteral("query")).toString().endsWith(QStringLiteral("&&viewuser=demo")));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("message");
        // Status 4 goes with an account the service turns down, status 1 with a name or password
        // that is empty.
        QTest::addColumn<int>("status");
        QTest::newRow("wrong password") << "demo" << QByteArray("nope\n") << "The user name or password is incorrect"
                                        << 4;
        QTest::newRow("trial used up") << "trial" << QByteArray("demo123\n")
                                       << "This account free test time has run out, please register normal account"
                                       << 4;
        // A lone newline is a password line with nothing in it.
        QTest::newRow("empty password") << "demo" << QByteArray("\n") << "Password cannot be empty" << 1;
        QTest::newRow("empty user") << "" << QByteArray("demo123\n") << "The user name cannot be empty" << 1;
    }

    void refusals()
    {
        QFETCH(QString, user);
        QFETCH(QByteArray, password);
        QFETCH(QString, message);
        SimServer sim;
        QString error;
        QVERIFY2(sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error), qPrintable(error));
        const CliResult run =
            lines(sim.clientProfile(), {QStringLiteral("--user"), user, QStringLiteral("--lang"), QStringLiteral("en")},
                  password);
        // QTEST compares with the current row's "status" column directly, which is why that column
        // is not fetched above.
        QTEST(run.status, "status");
        QVERIFY(run.out.isEmpty());
        // The whole of stderr is compared, so one further notice or a second line would fail the
        // row.
        QCOMPARE(run.err, u"kelvo-cli: "_qs + message + u"\n"_qs);
    }

    // An expired account still logs in, with the expiry message.
    void expiredAccountStillLists()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error), qPrintable(error));
        const CliResult run =
            lines(sim.clientProfile(),
                  {QStringLiteral("--user"), QStringLiteral("expired"), QStringLiteral("--lang"), QStringLiteral("zh")},
                  "demo123\n");
        // The expiry is only a notice: it goes to stderr, while the list still fills stdout and
        // the status stays 0.
        QCOMPARE(run.status, 0);
        QVERIFY(run.err.contains(QStringLiteral("此帐户已过期，请及时充值后才能使用此功能")));
        QVERIFY(run.out.startsWith(QStringLiteral("[电信线路]\n")));
    }

    void bothDiscoveryHostsDown()
    {
        ServiceProfile profile = ServiceProfile::builtIn();
        // The main host and its port are separate fields, whereas the fallback carries its port
        // inside the host text. Both have to fail before the login gives up.
        profile.discoveryHost = QStringLiteral("127.0.0.1");
        profile.discoveryPort = SimServer::closedPort();
        profile.fallbackHost = QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort());
        // With zh the login's message comes in Chinese, while the line naming the two addresses is
        // in English.
        const CliResult run = lines(profile, demoOptions("zh"), "demo123\n");
        QCOMPARE(run.status, 5);
        // The login's message, then which service could not be reached.
        QCOMPARE(run.err,
                 u"kelvo-cli: 服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试\n"
                 "kelvo-cli: the service could not be reached at 127.0.0.1:%1 nor at %2\n"_qs.arg(profile.discoveryPort)
                     .arg(profile.fallbackHost));
    }

    // A newer client: the notice is printed; an offered update is declined and the login goes on,
    // a forced one ends before the credential check with the download page and its own status.
    void updatePolicy_data()
    {
        QTest::addColumn<QString>("updatemode");
        QTest::addColumn<int>("status");
        // How far the login got: 3 requests are a complete one, 1 means it stopped right after
        // discovery.
        QTest::addColumn<int>("requests");
        QTest::newRow("offered") << "1" << 0 << 3;
        QTest::newRow("forced") << "3" << 3 << 1;
    }

    void updatePolicy()
    {
        QFETCH(QString, updatemode);
        QFETCH(int, status);
        QFETCH(int, requests);
        // QJsonObject hands out copies, so the changed discovery object takes effect only once it
        // is inserted back into config.
        QJsonObject config = demoConfig();
        QJsonObject discovery = config.value(QStringLiteral("discovery")).toObject();
        // Both rows announce the same version; updatemode alone decides between going on and
        // stopping.
        discovery.insert(QStringLiteral("version"), QStringLiteral("2020.5"));
        discovery.insert(QStringLiteral("updatemode"), updatemode);
        config.insert(QStringLiteral("discovery"), discovery);
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config, ServiceProfile::builtIn(), &error), qPrintable(error));
        const CliResult run = lines(sim.clientProfile(), demoOptions("en"), "demo123\n");
        QCOMPARE(run.status, status);
        QVERIFY(run.err.contains(QStringLiteral("There have been updated version")));
        // The download page appears exactly when the run ends early, and the list on stdout
        // exactly when it does not.
        QCOMPARE(run.err.contains(QStringLiteral("/kelvoclient/download.htm")), status != 0);
        QCOMPARE(run.out.startsWith(QStringLiteral("[Telecom]\n")), status == 0);
        QCOMPARE(sim.requests().size(), requests);
        // The notice may span several lines, and each one that is not blank must carry the
        // program's prefix.
        for (const QString &line : run.err.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(u"kelvo-cli: "_qs), qPrintable(line));
    }

    // A line list that cannot be had is a failure with its reason, never an empty success.
    void lineListFailures_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // %1: the service's address, named when it did not answer.
        const QString notFetched = u"kelvo-cli: the line list could not be fetched from the service at %1\n"_qs;
        // Builds a simulator fault that hits the line list only; discovery and the credential
        // check still succeed, so the run gets as far as the third request.
        auto fault = [](const char *kind) {
            return QJsonObject{{u"endpoint"_qs, u"vpnlist"_qs}, {u"kind"_qs, QLatin1String(kind)}};
        };
        QTest::newRow("empty") << fault("empty") << 5 << notFetched;
        QTest::newRow("500") << fault("status500") << 5 << notFetched;
        QTest::newRow("dropped") << fault("drop") << 5 << notFetched;
        // This kind needs the reply text as well. An answer did arrive, only without lines in it,
        // so the row expects status 1 and no address, where the three rows above expect 5.
        QJsonObject garbage = fault("body");
        garbage.insert(u"text"_qs, u"<html>busy</html>"_qs);
        QTest::newRow("garbage") << garbage << 1 << u"kelvo-cli: the service's line list holds no lines\n"_qs;
    }
    void lineListFailures()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(int, status);
        QFETCH(QString, message);
        QJsonObject config = demoConfig();
        config.insert(u"faults"_qs, QJsonArray{fault});
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config, ServiceProfile::builtIn(), &error), qPrintable(error));
        const CliResult run = lines(sim.clientProfile(), demoOptions("en"), "demo123\n");
        QCOMPARE(run.status, status);
        QVERIFY(run.out.isEmpty());
        // QString::arg warns when the text has no place marker, so the address is filled in only
        // where %1 occurs.
        QCOMPARE(run.err, message.contains(u"%1"_qs) ? message.arg(sim.host()) : message);
    }

    // A line name with terminal escape codes reaches the terminal as harmless characters.
    void controlCharactersAreReplaced()
    {
        QJsonObject config = demoConfig();
        QJsonArray accounts = config.value(u"accounts"_qs).toArray();
        QJsonObject demo = accounts.first().toObject();
        demo.insert(u"areas"_qs, QJsonArray{QJsonObject{
                                     {u"name"_qs, u"A\u001b]0;owned\u0007B"_qs},
                                     {u"lines"_qs, QJsonArray{QJsonObject{{u"name"_qs, u"L\u001b[2J"_qs},
                                                                          {u"server"_qs, u"127.0.0.11"_qs},
                                                                          {u"onlinerate"_qs, u"9%"_qs},
                                                                          {u"l2tp"_qs, 0},
                                                                          {u"kind"_qs, u"1"_qs}}}}}});
        // The changed account is a copy and must be put back into the array, and the array into
        // config, before the simulator starts.
        accounts[0] = demo;
        config.insert(u"accounts"_qs, accounts);
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config, ServiceProfile::builtIn(), &error), qPrintable(error));
        const CliResult run = lines(sim.clientProfile(), demoOptions("zh"), "demo123\n");
        QCOMPARE(run.status, 0);
        QVERIFY(!run.out.contains(QChar(0x1b)) && !run.out.contains(QChar(0x07)));
        // Each control character becomes one U+FFFD, and the printable rest of the escape
        // sequence, such as "]0;owned", stays visible.
        QCOMPARE(run.outLines().value(0), u"[A\uFFFD]0;owned\uFFFDB]"_qs);
        // Row 2 is the first line, after the area name and the column headings.
        QCOMPARE(cells(run.outLines().value(2)).value(0), u"L\uFFFD[2J"_qs);
    }

    // A wrong command line: status 2, the message and the command's usage on stderr.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        // This text also selects a check: rows containing "[global options] " are held to at most
        // three newlines on stderr, while the two general rows may print the longer help.
        QTest::addColumn<QString>("usage");
        QTest::newRow("unknown option") << QStringList{u"lines"_qs, u"--user"_qs, u"demo"_qs, u"--colour"_qs}
                                        << u"Usage: kelvo-cli [global options] lines"_qs;
        QTest::newRow("no user") << QStringList{u"speedtest"_qs} << u"Usage: kelvo-cli [global options] speedtest"_qs;
        // Zero parses as a number but is refused as a count of passes.
        QTest::newRow("bad passes") << QStringList{u"speedtest"_qs, u"--user"_qs, u"demo"_qs, u"--passes"_qs, u"0"_qs}
                                    << u"Usage: kelvo-cli [global options] speedtest"_qs;
        QTest::newRow("unknown command") << QStringList{u"teleport"_qs} << u"Usage: kelvo-cli "_qs;
        QTest::newRow("no command") << QStringList{} << u"Usage: kelvo-cli "_qs;
        // Every subcommand's own mistakes, found before anything is asked of the service.
        const QStringList connect{u"connect"_qs, u"--user"_qs, u"demo"_qs, u"--area"_qs, u"A"_qs};
        // Reaches into the option list, so the usage must show that connect takes a user name.
        const QString connectUsage = u"Usage: kelvo-cli [global options] connect --user NAME"_qs;
        // The shared list has the user and the area but no line. Rows that append a line name to
        // it are complete apart from the one mistake they test.
        QTest::newRow("connect without --line") << connect << connectUsage;
        // Spelled out in full because the shared list already contains --user.
        QTest::newRow("connect without --user")
            << QStringList{u"connect"_qs, u"--area"_qs, u"A"_qs, u"--line"_qs, u"L"_qs} << connectUsage;
        QTest::newRow("connect --protocol ipsec")
            << connect + QStringList{u"--line"_qs, u"L"_qs, u"--protocol"_qs, u"ipsec"_qs} << connectUsage;
        QTest::newRow("connect unknown option")
            << connect + QStringList{u"--line"_qs, u"L"_qs, u"--fast"_qs} << connectUsage;
        QTest::newRow("connect unknown language")
            << connect + QStringList{u"--line"_qs, u"L"_qs, u"--lang"_qs, u"fr"_qs} << connectUsage;
        QTest::newRow("lines unknown language")
            << QStringList{u"lines"_qs, u"--user"_qs, u"demo"_qs, u"--lang"_qs, u"fr"_qs}
            << u"Usage: kelvo-cli [global options] lines"_qs;
        QTest::newRow("settings unknown language")
            << QStringList{u"settings"_qs, u"--lang"_qs, u"fr"_qs} << u"Usage: kelvo-cli [global options] settings"_qs;
        QTest::newRow("settings --lang without value")
            << QStringList{u"settings"_qs, u"--lang"_qs} << u"Usage: kelvo-cli [global options] settings"_qs;
        QTest::newRow("settings unknown word")
            << QStringList{u"settings"_qs, u"show"_qs} << u"Usage: kelvo-cli [global options] settings"_qs;
        // The user is given, so the missing --password-stdin is the only mistake.
        QTest::newRow("password-change without stdin") << QStringList{u"password-change"_qs, u"--user"_qs, u"demo"_qs}
                                                       << u"Usage: kelvo-cli [global options] password-change"_qs;
        QTest::newRow("profile with an option")
            << QStringList{u"profile"_qs, u"--all"_qs} << u"Usage: kelvo-cli [global options] profile"_qs;
        QTest::newRow("routes with an option")
            << QStringList{u"routes"_qs, u"-n"_qs} << u"Usage: kelvo-cli [global options] routes"_qs;
        QTest::newRow("restore-network unknown option") << QStringList{u"restore-network"_qs, u"--now"_qs}
                                                        << u"Usage: kelvo-cli [global options] restore-network"_qs;
        QTest::newRow("status with an option")
            << QStringList{u"status"_qs, u"--json"_qs} << u"Usage: kelvo-cli [global options] status"_qs;
        QTest::newRow("change-ip bad time-out") << QStringList{u"change-ip"_qs, u"--timeout"_qs, u"soon"_qs}
                                                << u"Usage: kelvo-cli [global options] change-ip"_qs;
        QTest::newRow("disconnect with an option")
            << QStringList{u"disconnect"_qs, u"--now"_qs} << u"Usage: kelvo-cli [global options] disconnect"_qs;
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, usage);
        // No profile, simulator or password is supplied: the mistake has to be found from the
        // arguments alone.
        const CliResult run = runKelvoCli(args);
        QCOMPARE(run.status, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.startsWith(u"kelvo-cli: "_qs), qPrintable(run.err));
        // The leading newline requires the usage to begin on a line of its own, below the message.
        QVERIFY2(run.err.contains(u"\n"_qs + usage), qPrintable(run.err));
        // A subcommand's mistake gets the message and a short usage (what to type), not the whole help.
        if (usage.contains(u"[global options] "_qs))
            QVERIFY2(run.err.count(u'\n') <= 3, qPrintable(run.err));
    }
};

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// first to supply the rows of its namesake. Helpers must therefore stay outside the slots section,
// or they could be run as tests.
QTEST_MAIN(CliLinesTest)
#include "tst_clilines.moc"
