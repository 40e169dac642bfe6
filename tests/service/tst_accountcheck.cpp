/*
 * Runs checkCredentials, runExpiryCheck and requestPasswordChange over real HTTP against a local
 * SimServer, then compares the outcome with the requests the simulator logged. A Session carries
 * the hosts, language and login into a check, and the check may change it: a successful retry
 * replaces accounthost, and reminders count up expirenotices. Each test that needs a server starts
 * its own, so the request log begins empty and its indexes follow the order of the calls. The
 * daysLeft rows need no server, as they test the parsing alone.
 */
#include "core/Session.h"
#include "service/AccountCheck.h"
#include "service/ExpiryCheck.h"
#include "service/HttpTransport.h"
#include "service/PasswordChange.h"
#include "support/SimServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// The credential check and the expiry check against the simulator: answers, the retry on
// backuphost and the language variants.
class AccountCheckTest : public QObject
{
    Q_OBJECT

private:
    // The answer is what the simulator returns for the right password; a wrong one gets the error
    // answer instead, whatever is set here.
    static QJsonObject account(const QString &answer)
    {
        return {{QStringLiteral("user"), QStringLiteral("demo")},
                {QStringLiteral("password"), QStringLiteral("demo123")},
                {QStringLiteral("answer"), answer}};
    }
    static QJsonObject config(const QJsonObject &account, const QJsonArray &faults = {})
    {
        return {{QStringLiteral("accounts"), QJsonArray{account}}, {QStringLiteral("faults"), faults}};
    }
    // The count limits how many requests the fault hits: with 1 the first request fails and the
    // retry gets through.
    static QJsonObject fault(const char *endpoint, const char *kind, int times = -1)
    {
        return {{QStringLiteral("endpoint"), QLatin1String(endpoint)},
                {QStringLiteral("kind"), QLatin1String(kind)},
                {QStringLiteral("times"), times}};
    }
    // The expiry check takes user and password from the session, while checkCredentials gets them
    // as arguments, so the tests can pass it other values than these.
    static Session sessionOn(const QString &accounthost, const QString &backuphost, int langmode = 0)
    {
        Session s;
        s.accounthost = accounthost;
        s.backuphost = backuphost;
        s.langmode = langmode;
        s.loginuser = QStringLiteral("demo");
        s.loginpass = QStringLiteral("demo123");
        return s;
    }
    // Nothing listens on this port, so a connection is refused at once and a test of an
    // unreachable host need not wait for a time-out.
    static QString closedHost() { return QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort()); }

private Q_SLOTS:
    void credentialAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        // The account would answer "info"; it is the password "nope" that makes the simulator
        // refuse.
        QTest::newRow("wrong password") << "info"
                                        << "nope" << int(AccountAnswer::Error) << false
                                        << "The user name or password is incorrect";
        // An expired account is still let in, with a message to show, whereas a used-up one is
        // turned away.
        QTest::newRow("expire logs in") << "expire"
                                        << "demo123" << int(AccountAnswer::Expire) << true
                                        << "This account has expired, please recharge in time to use";
        QTest::newRow("useup") << "useup"
                               << "demo123" << int(AccountAnswer::Useup) << false
                               << "This account free test time has run out, please register normal account";
        QTest::newRow("payload") << "Time left: 30 days"
                                 << "demo123" << int(AccountAnswer::Payload) << true << QString();
        // A keyword counts only if the whole answer equals it exactly. "Expire" and "error" with a
        // line break are therefore payload, and payload is accepted.
        QTest::newRow("keywords are whole and case-sensitive")
            << "Expire"
            << "demo123" << int(AccountAnswer::Payload) << true << QString();
        QTest::newRow("no trimming") << "error\n"
                                     << "demo123" << int(AccountAnswer::Payload) << true << QString();
    }

    void credentialAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, password);
        QFETCH(int, kind);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config(account(answer)), ServiceProfile::builtIn(), &error), qPrintable(error));
        // The backup host is closed, so only the first attempt can reach the simulator. Language 2
        // selects both the English messages and the _en script expected below.
        Session session = sessionOn(sim.host(), closedHost(), 2);
        // The user name is passed with blanks around it, and the logged form must show it without
        // them.
        const CredentialCheck check =
            checkCredentials(session, HttpTransport(QStringLiteral("GBK")), QStringLiteral("  demo "), password);
        QCOMPARE(int(check.kind), kind);
        QCOMPARE(check.accepted(), accepted);
        QCOMPARE(credentialMessage(check.kind, 2), message);
        // The answer text is compared for payload only; for the keywords the kind already says it
        // all.
        if (check.kind == AccountAnswer::Payload)
            QCOMPARE(check.answer, answer);
        const QJsonObject logged = sim.requests().value(0);
        QCOMPARE(logged.value(QStringLiteral("path")).toString(),
                 QStringLiteral("/sysadmin/useradmin/usercheckkelvo20204_en.php"));
        QCOMPARE(SimServer::form(logged),
                 (QList<QPair<QString, QString>>{{QStringLiteral("UserID"), QStringLiteral("demo")},
                                                 {QStringLiteral("Upassword"), password}}));
    }

    // One trim rule for every field: blanks and control characters go, an ideographic space
    // (U+3000) is content, also in the password change post.
    void fieldsKeepWideBlanks()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config(account(QStringLiteral("ok"))), ServiceProfile::builtIn(), &error), qPrintable(error));
        Session session = sessionOn(sim.host(), closedHost());
        const HttpTransport transport(QStringLiteral("GBK"));
        // The wide blanks make this a wrong password for the account, which does not matter: the
        // test looks at what was posted, not at the answer.
        const QString wide = QStringLiteral("\u3000demo123\u3000");
        checkCredentials(session, transport, QStringLiteral("\x01 demo\t"), wide);
        // The four fields go out as UserID, Upassword, Upassword1 and Upassword2, in that order.
        // The last one ends in a wide blank and a plain one, and only the plain one may be cut
        // off.
        requestPasswordChange(QStringLiteral("http://%1/sysadmin/useradmin/mypass_savekelvo20204.php").arg(sim.host()),
                              {QStringLiteral(" demo\n"), wide, wide, QStringLiteral("\u3000new\u3000 ")}, transport);
        const auto requests = sim.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(SimServer::form(requests[0]),
                 (QList<QPair<QString, QString>>{{QStringLiteral("UserID"), QStringLiteral("demo")},
                                                 {QStringLiteral("Upassword"), wide}}));
        QCOMPARE(SimServer::form(requests[1]),
                 (QList<QPair<QString, QString>>{{QStringLiteral("UserID"), QStringLiteral("demo")},
                                                 {QStringLiteral("Upassword"), wide},
                                                 {QStringLiteral("Upassword1"), wide},
                                                 {QStringLiteral("Upassword2"), QStringLiteral("\u3000new\u3000")}}));
    }

    void variantFollowsTheLanguage_data()
    {
        QTest::addColumn<int>("langmode");
        QTest::addColumn<QString>("script");
        // Language 0, nothing chosen, is treated like 1, simplified Chinese: both use the script
        // without a suffix.
        QTest::newRow("nothing chosen") << 0 << "usercheckkelvo20204.php";
        QTest::newRow("simplified") << 1 << "usercheckkelvo20204.php";
        QTest::newRow("english") << 2 << "usercheckkelvo20204_en.php";
        QTest::newRow("traditional") << 3 << "usercheckkelvo20204_tw.php";
    }

    void variantFollowsTheLanguage()
    {
        QFETCH(int, langmode);
        QFETCH(QString, script);
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config(account(QStringLiteral("ok"))), ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        Session session = sessionOn(sim.host(), closedHost(), langmode);
        checkCredentials(session, HttpTransport(QStringLiteral("GBK")), QStringLiteral("demo"),
                         QStringLiteral("demo123"));
        QCOMPARE(sim.requests().value(0).value(QStringLiteral("path")).toString(),
                 QStringLiteral("/sysadmin/useradmin/") + script);
    }

    // A raised first attempt is sent again to backuphost, which then serves the rest of the run.
    void raisedAttemptIsRetriedOnTheBackupHost()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config(account(QStringLiteral("info")), {fault("usercheck", "status500", 1)}),
                           ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        // The same simulator under another host name. Both attempts land in one log, and the
        // changed name still shows which host the session ended up with.
        const QString backup = QStringLiteral("localhost:%1").arg(sim.port());
        Session session = sessionOn(sim.host(), backup);
        const CredentialCheck check = checkCredentials(session, HttpTransport(QStringLiteral("GBK")),
                                                       QStringLiteral("demo"), QStringLiteral("demo123"));
        QCOMPARE(check.answer, QStringLiteral("info"));
        // The check writes the working host back into the session, so later requests start there
        // instead of failing on the first host again.
        QCOMPARE(session.accounthost, backup);
        const auto requests = sim.requests();
        QCOMPARE(requests.size(), 2);
        // The retry may change nothing but the host: body and path have to be identical to those
        // of the first attempt.
        QCOMPARE(requests[1].value(QStringLiteral("body")), requests[0].value(QStringLiteral("body")));
        QCOMPARE(requests[1].value(QStringLiteral("path")), requests[0].value(QStringLiteral("path")));
    }

    void emptyAnswerIsNotRetried()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config(account(QStringLiteral("info")), {fault("usercheck", "empty")}),
                           ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        // The backup host would answer here, so a wrong retry would show up as a second request
        // and a changed accounthost.
        Session session = sessionOn(sim.host(), QStringLiteral("localhost:%1").arg(sim.port()));
        const CredentialCheck check = checkCredentials(session, HttpTransport(QStringLiteral("GBK")),
                                                       QStringLiteral("demo"), QStringLiteral("demo123"));
        // An empty body is an answer and not a raised attempt, which is why it ends the check
        // after one request.
        QCOMPARE(check.kind, AccountAnswer::Empty);
        QCOMPARE(session.accounthost, sim.host());
        QCOMPARE(sim.requests().size(), 1);
    }

    void bothHostsRaisingGiveTheNetworkMessage()
    {
        Session session = sessionOn(closedHost(), closedHost());
        const QString before = session.accounthost;
        const CredentialCheck check = checkCredentials(session, HttpTransport(QStringLiteral("GBK")),
                                                       QStringLiteral("demo"), QStringLiteral("demo123"));
        // Two failed attempts end in the same kind as an empty body, so both cases lead to the
        // same message.
        QCOMPARE(check.kind, AccountAnswer::Empty);
        // The session moves to the backup host only if that host answered; when both fail, the
        // next check starts with the original host again.
        QCOMPARE(session.accounthost, before);
        QCOMPARE(credentialMessage(check.kind, 1),
                 QStringLiteral("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"));
    }

    void expiryCutOffs_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        // The answer that still lets the user log in through the credential check ends the
        // connection here.
        QTest::newRow("expire") << "expire"
                                << "This account has expired, please recharge in time to use";
        QTest::newRow("useup") << "useup"
                               << "This account free test time has run out, please register normal account";
        QTest::newRow("error") << "error"
                               << "This account  exist error, please contact customer service";
    }

    void expiryCutOffs()
    {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QJsonObject a = account(QStringLiteral("info"));
        // The expiry check has its own answer, so an account can pass the log-in with "info" and
        // still be cut off later.
        a.insert(QStringLiteral("expiryanswer"), answer);
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config(a), ServiceProfile::builtIn(), &error), qPrintable(error));
        Session session = sessionOn(sim.host(), closedHost(), 2);
        const ExpiryCheck check = runExpiryCheck(session, HttpTransport(QStringLiteral("GBK")));
        QCOMPARE(check.kind, ExpiryCheck::Kind::CutOff);
        QCOMPARE(check.message, message);
        QCOMPARE(check.statuslabel, QStringLiteral("Disconnected"));
        const QJsonObject logged = sim.requests().value(0);
        QCOMPARE(logged.value(QStringLiteral("path")).toString(),
                 QStringLiteral("/sysadmin/useradmin/datecheckkelvo20204_en.php"));
        // The raw body is compared here, which also fixes the order of the fields and the
        // separators between them.
        QCOMPARE(logged.value(QStringLiteral("body")).toString(), QStringLiteral("UserID=demo&Upassword=demo123"));
    }

    // The service's days-left answer in each language gives at most two reminders between resets.
    void expiryReminders_data()
    {
        QTest::addColumn<int>("langmode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("english") << 2 << "Expired prompt"
                                 << "Your Account remaind day:2day,please top up in time";
        QTest::newRow("simplified") << 1 << "过期提醒"
                                    << "您的帐户剩余天数为2天，请及时充值";
        QTest::newRow("traditional") << 3 << "過期提醒"
                                     << "您的帳戶剩餘天數為2天，請及時充值";
    }

    void expiryReminders()
    {
        QFETCH(int, langmode);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QJsonObject a = account(QStringLiteral("info"));
        // With a number of days instead of a fixed expiry answer, the simulator words the reply in
        // the language of the script that was called.
        a.insert(QStringLiteral("daysleft"), 2);
        SimServer sim;
        QString error;
        // The first expiry request fails once, so the first reminder comes by way of the backup
        // host and must count just once despite the two attempts.
        QVERIFY2(sim.start(config(a, {fault("datecheck", "status500", 1)}), ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        const QString backup = QStringLiteral("localhost:%1").arg(sim.port());
        Session session = sessionOn(sim.host(), backup, langmode);
        const HttpTransport transport(QStringLiteral("GBK"));
        ExpiryCheck check = runExpiryCheck(session, transport);
        QCOMPARE(session.accounthost, backup); // the expiry check switches hosts too
        QCOMPARE(check.kind, ExpiryCheck::Kind::Reminder);
        QCOMPARE(check.balloonTitle, title);
        QCOMPARE(check.balloonText, text);
        // The counter in the session goes from 0 to 1 with the check above and to 2 with this one.
        // The third check finds 2 and stays silent, though the account still has 2 days left.
        QCOMPARE(runExpiryCheck(session, transport).kind, ExpiryCheck::Kind::Reminder);
        QCOMPARE(runExpiryCheck(session, transport).kind, ExpiryCheck::Kind::Nothing);
        QCOMPARE(session.expirenotices, 2);
        // Setting the counter back to 0 is all it takes to allow reminders again; the session
        // keeps no other record of them.
        session.expirenotices = 0;
        QCOMPARE(runExpiryCheck(session, transport).kind, ExpiryCheck::Kind::Reminder);
    }

    void unreachableExpiryCheckChangesNothing()
    {
        Session session = sessionOn(closedHost(), closedHost());
        const QString before = session.accounthost;
        // An unreachable service has a kind of its own, so a caller can tell it from a cut-off and
        // from an answer that calls for nothing.
        QCOMPARE(runExpiryCheck(session, HttpTransport(QStringLiteral("GBK"))).kind, ExpiryCheck::Kind::Unreachable);
        QCOMPARE(session.accounthost, before);
    }

    void daysLeft_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("langmode");
        QTest::addColumn<QString>("days"); // "none" for no reminder
        // Three days is the highest number that still gives a reminder; four gives none.
        QTest::newRow("3 days") << "remaind day:3" << 2 << "3";
        QTest::newRow("4 days") << "remaind day:4" << 2 << "none";
        QTest::newRow("case ignored") << "REMAIND DAY:1" << 2 << "1";
        // The number is the part between the first and the second colon, so "0:x:y" gives 0, and 0
        // is a reminder too.
        QTest::newRow("later parts ignored") << "Your remaind day:0:x:y" << 2 << "0";
        QTest::newRow("not a whole number") << "remaind day:two" << 2 << "none";
        // The phrase has to be the one of the chosen language: the Chinese wording gives nothing
        // in mode 2, though its number is within the limit.
        QTest::newRow("chinese phrase in english mode") << "剩余天数:1" << 2 << "none";
        QTest::newRow("chinese") << "您的剩余天数:2" << 1 << "2";
        QTest::newRow("nothing chosen is chinese") << "剩余天数:2" << 0 << "2";
        QTest::newRow("traditional") << "剩餘天數:1" << 3 << "1";
        QTest::newRow("no separator") << "remaind day 2" << 2 << "none";
    }

    void daysLeft()
    {
        QFETCH(QString, answer);
        QFETCH(int, langmode);
        QFETCH(QString, days);
        // The function returns no value when there is no reminder. Turning that into "none" keeps
        // it apart from a reminder with "0" days.
        QCOMPARE(daysLeftReminder(answer, langmode).value_or(QStringLiteral("none")), days);
    }
};

QTEST_MAIN(AccountCheckTest)
#include "tst_accountcheck.moc"
