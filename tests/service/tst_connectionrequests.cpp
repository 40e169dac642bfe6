/*
 * Checks what the client makes of the service's answers and what it puts on the wire while
 * connected. Apart from answerForms(), which feeds ready-made strings to the parser, each test
 * starts its own simulator from a config() object, points the client at its host and then compares
 * two things: the typed result of the call and the request that the simulator logged. The
 * simulator is started before its host is read, and requests are looked up by the order in which
 * the calls were made, so adding a call in the middle of a test shifts the indexes after it.
 */
#include "core/Session.h"
#include "service/SessionTokens.h"
#include "service/CurrentIp.h"
#include "service/HttpTransport.h"
#include "service/LineAuthorisation.h"
#include "service/PasswordChange.h"
#include "service/SessionReport.h"
#include "support/SimServer.h"
#include "support/TestScrambler.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

// The requests made while connected: line authorisation, session report, current IP, and the
// password change, against the simulator and its request log.
class ConnectionRequestsTest : public QObject
{
    Q_OBJECT

private:
    // Handed to the simulator and to the client functions alike, so that both ends agree on
    // separators, code page and scrambling.
    const ServiceProfile m_profile = ServiceProfile::builtIn();

    // Base64 over the UTF-8 bytes, applied twice, the form in which an answer carries a user name:
    // "u9" becomes "dTk=" and then "ZFRrPQ==". Empty text stays empty.
    static QString b64twice(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64().toBase64()); }

    // One account with one area, whose lines are passed through unchanged; tests that need no line
    // pass an empty array. The account name and password must match those in session(), or the
    // simulator would not know the login.
    QJsonObject config(const QJsonArray &lines, bool tooManyOnline = false) const
    {
        return {{QStringLiteral("accounts"),
                 QJsonArray{QJsonObject{
                     {QStringLiteral("user"), QStringLiteral("demo")},
                     {QStringLiteral("password"), QStringLiteral("demo123")},
                     {QStringLiteral("toomanyonline"), tooManyOnline},
                     {QStringLiteral("currentip"), QStringLiteral("198.51.100.23")},
                     {QStringLiteral("areas"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("A")},
                                                                      {QStringLiteral("lines"), lines}}}}}}}};
    }

    // A session as it stands after login, with both the account host and the IP host pointing at
    // the simulator. The tokens are applied last because they are worked out from the login name
    // and password set just before.
    Session session(const SimServer &sim) const
    {
        Session s;
        s.accounthost = sim.host();
        s.ipshowhost = sim.host();
        s.loginuser = QStringLiteral("demo");
        s.loginpass = QStringLiteral("demo123");
        s.userpeerip = QStringLiteral("203.0.113.7");
        s.langmode = 2;
        applyLoginTokens(s, s.loginuser, s.loginpass, m_profile);
        return s;
    }

    // The checkcode of demo / demo123 with the built-in profile, worked out once by hand.
    static QString checkcodeOf(const Session &s)
    {
        // The constant fits only this login, so a changed session() must come with a new constant.
        // Q_ASSERT does nothing in builds with QT_NO_DEBUG, where the mismatch would only show up
        // as failing requests.
        Q_ASSERT(s.loginuser == u"demo"_qs && s.loginpass == u"demo123"_qs);
        return QStringLiteral("7a1264df953523224e0fd2de2d998fd4");
    }

private Q_SLOTS:
    // Each row holds an answer and the credentials expected from it. The kind is stored as an int,
    // and answerForms() casts the parsed kind the same way before comparing.
    void answerForms_data()
    {
        const ServiceProfile p = ServiceProfile::builtIn();
        const QString full = p.fullCredentialSeparator;
        const QString only = p.userOnlySeparator;
        // The scrambled form of "linepw"; the "full credentials" row expects the plain text back,
        // so parsing has to undo the scrambling.
        const QString pass = TestScrambler::credential(QStringLiteral("linepw"), QStringLiteral("xyz"), p);
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ownaccount");
        using K = LineCredentials::Kind;
        QTest::newRow("empty") << QString() << int(K::NoAnswer) << QString() << QString() << false;
        // The answer carries no credentials of its own here: the user and password expected are
        // the login pair that answerForms() passes in.
        QTest::newRow("own account") << p.ownAccountAnswer << int(K::OwnAccount) << "demo"
                                     << "demo123" << true;
        // The own-account answer has to match exactly. A trailing line break is not trimmed, and
        // the result is Unusable with empty credentials.
        QTest::newRow("own account with a line break")
            << p.ownAccountAnswer + QStringLiteral("\r\n") << int(K::Unusable) << QString() << QString() << false;
        QTest::newRow("full credentials") << b64twice(QStringLiteral("line7")) + full + pass << int(K::Full) << "line7"
                                          << "linepw" << false;
        // The user part is just "==", since encoding an empty name yields nothing. It puts two
        // characters ahead of the separator but decodes to no name, so the good password part does
        // not save the answer.
        QTest::newRow("full credentials, empty user part") << b64twice(QString()) + QStringLiteral("==") + full + pass
                                                           << int(K::Unusable) << QString() << QString() << false;
        // The user part would decode to "line7", yet without a password nothing of it is returned:
        // an Unusable result carries neither name nor password.
        QTest::newRow("full separator, empty password part falls through")
            << b64twice(QStringLiteral("line7")) + full << int(K::Unusable) << QString() << QString() << false;
        // The name stands after this separator, and the "x" before it does not appear in the
        // result. The password is the login's own, which is why ownaccount is true although the
        // user name differs.
        QTest::newRow("user only") << QStringLiteral("x") + only + b64twice(QStringLiteral("u9")) << int(K::UserOnly)
                                   << "u9"
                                   << "demo123" << true;
        QTest::newRow("user only, nothing after")
            << QStringLiteral("x") + only << int(K::Unusable) << QString() << QString() << false;
        // Text with no known form is Unusable, whereas an empty answer is NoAnswer, so callers can
        // tell the two apart.
        QTest::newRow("error") << "error" << int(K::Unusable) << QString() << QString() << false;
    }

    // The login pair passed here is the source of "demo" and "demo123" in the rows that expect
    // them.
    void answerForms()
    {
        QFETCH(QString, answer);
        QFETCH(int, kind);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, ownaccount);
        const LineCredentials c =
            readAuthorisationAnswer(answer, QStringLiteral("demo"), QStringLiteral("demo123"), m_profile);
        QCOMPARE(int(c.kind), kind);
        QCOMPARE(c.userName, user);
        QCOMPARE(c.password, password);
        QCOMPARE(c.ownaccount, ownaccount);
    }

    // The simulator scrambles as the service does; the client gets the line's credentials back,
    // and sends the same code for every line.
    void requestAgainstTheService()
    {
        // One line for each way of answering. Line "o" has no "auth" entry, and the simulator then
        // gives the own-account answer.
        const QJsonArray lines{QJsonObject{{QStringLiteral("name"), QStringLiteral("f")},
                                           {QStringLiteral("server"), QStringLiteral("127.0.0.12")},
                                           {QStringLiteral("auth"), QStringLiteral("full")},
                                           {QStringLiteral("lineuser"), QStringLiteral("lu12")},
                                           {QStringLiteral("linepassword"), QStringLiteral("secret12")}},
                               QJsonObject{{QStringLiteral("name"), QStringLiteral("o")},
                                           {QStringLiteral("server"), QStringLiteral("127.0.0.13")}},
                               QJsonObject{{QStringLiteral("name"), QStringLiteral("u")},
                                           {QStringLiteral("server"), QStringLiteral("127.0.0.14")},
                                           {QStringLiteral("auth"), QStringLiteral("user")},
                                           {QStringLiteral("lineuser"), QStringLiteral("lu14")}}};
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config(lines), m_profile, &error), qPrintable(error));
        const Session s = session(sim);
        const HttpTransport transport(m_profile.codePage);
        const QString code = checkcodeOf(s);
        const auto full = requestLineAuthorisation(s, QStringLiteral("127.0.0.12"), code, m_profile, transport);
        QCOMPARE(full.kind, LineCredentials::Kind::Full);
        QCOMPARE(full.userName, QStringLiteral("lu12"));
        QCOMPARE(full.password, QStringLiteral("secret12"));
        QCOMPARE(requestLineAuthorisation(s, QStringLiteral("127.0.0.13"), code, m_profile, transport).kind,
                 LineCredentials::Kind::OwnAccount);
        const auto userOnly = requestLineAuthorisation(s, QStringLiteral("127.0.0.14"), code, m_profile, transport);
        QCOMPARE(userOnly.userName, QStringLiteral("lu14"));
        QCOMPARE(userOnly.password, QStringLiteral("demo123"));
        // A wrong code for a line that exists yields Unusable, not the credentials that the first
        // call received.
        QCOMPARE(
            requestLineAuthorisation(s, QStringLiteral("127.0.0.12"), QStringLiteral("bad"), m_profile, transport).kind,
            LineCredentials::Kind::Unusable);

        const auto requests = sim.requests();
        // One request per call, the one with the bad code included; a retry inside the client
        // would break this count.
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests[0].value(QStringLiteral("path")).toString(),
                 QStringLiteral("/sysadmin/useradmin/ipcheckkelvo20204.php"));
        QCOMPARE(requests[0].value(QStringLiteral("userAgent")).toString(),
                 QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
        // The comparison is of an ordered list, so it fixes the order of the fields as well as
        // their names and values.
        QCOMPARE(SimServer::form(requests[0]),
                 (QList<QPair<QString, QString>>{{QStringLiteral("serverip"), QStringLiteral("127.0.0.12")},
                                                 {QStringLiteral("username"), QStringLiteral("demo")},
                                                 {QStringLiteral("Upassword"), QStringLiteral("demo123")},
                                                 {QStringLiteral("checkcode"), code}}));
        // The checkcode is the last field. It is the same for the second line, so it does not
        // depend on the server asked for.
        QCOMPARE(SimServer::form(requests[1]).last().second, code);
    }

    // The line authorisation waits 4000 ms, longer than the other posts.
    void authorisationOutwaitsTheShortTimeOut()
    {
        const QJsonArray lines{QJsonObject{{QStringLiteral("name"), QStringLiteral("o")},
                                           {QStringLiteral("server"), QStringLiteral("127.0.0.13")}}};
        QJsonObject c = config(lines);
        // Faults sit beside the accounts at the top level of the configuration. The delay of 2500
        // ms is within the 4000 ms allowed, so the own-account answer must still arrive; a wait
        // cut off sooner could not yield it.
        c.insert(QStringLiteral("faults"),
                 QJsonArray{QJsonObject{{QStringLiteral("endpoint"), QStringLiteral("ipcheck")},
                                        {QStringLiteral("kind"), QStringLiteral("delay")},
                                        {QStringLiteral("ms"), 2500}}});
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(c, m_profile, &error), qPrintable(error));
        const Session s = session(sim);
        QCOMPARE(requestLineAuthorisation(s, QStringLiteral("127.0.0.13"), checkcodeOf(s), m_profile,
                                          HttpTransport(m_profile.codePage))
                     .kind,
                 LineCredentials::Kind::OwnAccount);
    }

    void sessionReport()
    {
        for (bool tooMany : {false, true}) {
            SimServer sim;
            QString error;
            QVERIFY2(sim.start(config({}, tooMany), m_profile, &error), qPrintable(error));
            // The sent count is 2^32 + 5, which the body must show as 4294967301; cut to 32 bits
            // it would read 5. The empty client IP is still sent, as "clientip=" with no value.
            const SessionReportValues values{
                QStringLiteral("127.0.0.12"), QString(), QStringLiteral("id-1"), 4294967296ULL + 5, 7, 123456};
            QCOMPARE(sendSessionReport(session(sim), values, m_profile, HttpTransport(m_profile.codePage)),
                     tooMany ? SessionReportOutcome::TooManyOnline : SessionReportOutcome::Other);
            // Comparing the whole body pins the field order too. value(0) gives an empty object
            // when nothing was logged, so a missing request fails the comparison instead of
            // reading out of range.
            QCOMPARE(sim.requests().value(0).value(QStringLiteral("body")).toString(),
                     QStringLiteral("serverip=127.0.0.12&userpeerip=203.0.113.7&clientip=&uniqueid=id-1&username=demo&"
                                    "xmitdata=4294967301&recvdata=7&onlinetime=123456"));
        }
        // With nobody listening on the port the outcome is Failed, distinct from Other, which a
        // report that was answered gives.
        Session away;
        away.accounthost = QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort());
        QCOMPARE(sendSessionReport(away, {}, m_profile, HttpTransport(m_profile.codePage)),
                 SessionReportOutcome::Failed);
    }

    void currentIp()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config({}), m_profile, &error), qPrintable(error));
        const HttpTransport transport(m_profile.codePage);
        // The last value selects the label's language: 2 gives the English text, 3 the Chinese one
        // below. Both labels use the full-width colon, so an ASCII colon would fail the
        // comparison.
        const CurrentIp shown = requestCurrentIp({QStringLiteral("demo"), sim.host(), 2}, transport);
        QCOMPARE(shown.kind, CurrentIp::Kind::Shown);
        QCOMPARE(shown.currentip, QStringLiteral("198.51.100.23"));
        QCOMPARE(shown.labelText, QStringLiteral("Current IP：198.51.100.23"));
        QCOMPARE(requestCurrentIp({QStringLiteral("demo"), sim.host(), 3}, transport).labelText,
                 QStringLiteral("當前線路IP為：198.51.100.23"));
        // An unknown user still gets an answer, one without an address, and that clears the
        // display; Raised is kept for a request that fails, as with the closed port below.
        QCOMPARE(requestCurrentIp({QStringLiteral("nobody"), sim.host(), 2}, transport).kind, CurrentIp::Kind::Cleared);
        const QJsonObject logged = sim.requests().value(0);
        // The expected secstr comes from deriveSecstr() itself, so this checks where the value is
        // placed in the body, not how it is computed.
        QCOMPARE(logged.value(QStringLiteral("body")).toString(),
                 QStringLiteral("secstr=%1&UserID=demo&appname=kelvonet&appversion=2020.4")
                     .arg(deriveSecstr(QStringLiteral("demo"))));
        QCOMPARE(
            requestCurrentIp({QStringLiteral("demo"), QStringLiteral("127.0.0.1:%1").arg(SimServer::closedPort()), 2},
                             transport)
                .kind,
            CurrentIp::Kind::Raised);
    }

    void passwordChange()
    {
        SimServer sim;
        QString error;
        QVERIFY2(sim.start(config({}), m_profile, &error), qPrintable(error));
        const HttpTransport transport(m_profile.codePage);
        const QString url = QStringLiteral("http://%1/sysadmin/useradmin/mypass_savekelvo20204.php").arg(sim.host());
        // The successful change comes last of the three, so both attempts before it meet the
        // account with the password that config() gave it.
        QCOMPARE(requestPasswordChange(url,
                                       {QStringLiteral("demo"), QStringLiteral("wrong"), QStringLiteral("newpass1"),
                                        QStringLiteral("newpass1")},
                                       transport),
                 PasswordChangeOutcome::WrongCredentials);
        // The blanks around the name and password are gone in the logged form below. The two new
        // passwords differ, yet the request is sent all the same, and the outcome is Failed.
        QCOMPARE(requestPasswordChange(url,
                                       {QStringLiteral(" demo "), QStringLiteral("demo123 "),
                                        QStringLiteral("newpass1"), QStringLiteral("other12")},
                                       transport),
                 PasswordChangeOutcome::Failed);
        QCOMPARE(requestPasswordChange(url,
                                       {QStringLiteral("demo"), QStringLiteral("demo123"), QStringLiteral("newpass1"),
                                        QStringLiteral("newpass1")},
                                       transport),
                 PasswordChangeOutcome::Changed);
        QCOMPARE(SimServer::form(sim.requests().value(1)),
                 (QList<QPair<QString, QString>>{{QStringLiteral("UserID"), QStringLiteral("demo")},
                                                 {QStringLiteral("Upassword"), QStringLiteral("demo123")},
                                                 {QStringLiteral("Upassword1"), QStringLiteral("newpass1")},
                                                 {QStringLiteral("Upassword2"), QStringLiteral("other12")}}));
        QCOMPARE(passwordChangeMessage(PasswordChangeOutcome::Changed, 2), QStringLiteral("Successfully updated"));
        // An unreachable service gives the same outcome as differing new passwords, so the outcome
        // alone does not tell them apart.
        QCOMPARE(
            requestPasswordChange(QStringLiteral("http://127.0.0.1:%1/x").arg(SimServer::closedPort()), {}, transport),
            PasswordChangeOutcome::Failed);
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
QTEST_MAIN(ConnectionRequestsTest)
#include "tst_connectionrequests.moc"
