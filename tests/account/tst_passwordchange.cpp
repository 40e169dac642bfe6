/*
 * Drives PasswordChangeFlow without a window: a test fills the four public fields, calls submit()
 * and reads what the fixture recorded. The service double keeps its calls as text and the messages
 * double keeps what was shown, so each test can tell a request that was sent from one stopped by a
 * check. The scripted answer has to be set before submit(), because the outcome is already there
 * when that call returns. Signal spies cover what the flow asks of its window, namely moving the
 * focus or closing.
 */
#include "account/PasswordChangeFlow.h"
#include "support/EngineFixture.h"

#include <QSignalSpy>
#include <QTest>

// checks() takes the Field back out of the QVariant in which QSignalSpy keeps a signal's argument.
Q_DECLARE_METATYPE(PasswordChangeFlow::Field)

class TestPasswordChange : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The fields stand in the order user, old password, new password, confirmation, and focus is
    // the integer value of the Field to be focused. The sent row has -1, which is not compared.
    void checks_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message"); // empty: the request is sent
        QTest::addColumn<int>("focus");
        QTest::newRow("empty user") << QStringList{u"  "_qs, u"a"_qs, u"123456"_qs, u"123456"_qs}
                                    << u"用户名不能为空"_qs << 0;
        QTest::newRow("user not alphanumeric") << QStringList{u"de mo"_qs, u"a"_qs, u"123456"_qs, u"123456"_qs}
                                               << u"用户名只能为字母和数字或两者的组合"_qs << 0;
        // These characters count as letters in Unicode, so a plain QChar::isLetter() check would
        // let them through; the row holds the rule to a narrower set.
        QTest::newRow("user with wide letters") << QStringList{u"用户"_qs, u"a"_qs, u"123456"_qs, u"123456"_qs}
                                                << u"用户名只能为字母和数字或两者的组合"_qs << 0;
        QTest::newRow("old empty") << QStringList{u"demo"_qs, u" "_qs, u"123456"_qs, u"123456"_qs}
                                   << u"旧密码不能为空"_qs << 1;
        QTest::newRow("new empty") << QStringList{u"demo"_qs, u"a"_qs, QString(), QString()} << u"新密码至少6位"_qs << 2;
        QTest::newRow("new 5") << QStringList{u"demo"_qs, u"a"_qs, u"12345"_qs, u"12345"_qs} << u"新密码至少6位"_qs << 2;
        // Seven characters with the spaces but five without: the minimum of six applies to the
        // trimmed text.
        QTest::newRow("new 5 padded") << QStringList{u"demo"_qs, u"a"_qs, u" 12345 "_qs, u" 12345 "_qs}
                                      << u"新密码至少6位"_qs << 2;
        QTest::newRow("confirmation empty") << QStringList{u"demo"_qs, u"a"_qs, u"123456"_qs, u" "_qs}
                                            << u"确认密码不能为空"_qs << 3;
        // The confirmation is compared with its space still on, so "123456 " differs from
        // "123456". The focus goes back to the new password (2), not to the confirmation (3).
        QTest::newRow("trailing space differs") << QStringList{u"demo"_qs, u"a"_qs, u"123456"_qs, u"123456 "_qs}
                                                << u"输入的二次密码不一致"_qs << 2;
        // Six characters is the shortest length accepted. The user and the old password reach the
        // service trimmed, as "demo" and "a".
        QTest::newRow("new 6 sent") << QStringList{u" demo "_qs, u" a"_qs, u"123456"_qs, u"123456"_qs} << QString()
                                    << -1;
    }
    void checks()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        QFETCH(int, focus);
        EngineFixture f;
        // Set for the rejected rows too: if a check let bad input through, the request would
        // succeed and show up in calls.
        f.service.passwordAnswer = u"ok"_qs;
        PasswordChangeFlow flow(*f.app, f.service);
        QSignalSpy focused(&flow, &PasswordChangeFlow::focusRequested);
        flow.UserID = fields[0];
        flow.Upassword = fields[1];
        flow.Upassword1 = fields[2];
        flow.Upassword2 = fields[3];
        flow.submit();
        if (message.isEmpty()) {
            QCOMPARE(f.service.calls, QStringList{u"password|demo|a|123456|123456"_qs});
            return;
        }
        QCOMPARE(f.messages.texts(), QStringList{message});
        QCOMPARE(f.messages.shown.first().kind, Message::Kind::Warning);
        QVERIFY(f.service.calls.isEmpty());
        QCOMPARE(focused.size(), 1);
        QCOMPARE(int(focused.first().first().value<PasswordChangeFlow::Field>()), focus);
    }

    // A second Submit while the request waits (a double click) sends nothing and shows nothing.
    void secondSubmitWhileWaitingIsIgnored()
    {
        EngineFixture f;
        f.service.passwordAnswer = u"ok"_qs;
        PasswordChangeFlow flow(*f.app, f.service);
        flow.UserID = u"demo"_qs;
        flow.Upassword = u"old"_qs;
        flow.Upassword1 = flow.Upassword2 = u"newpass"_qs;
        // Starts with a value on purpose: it can end up empty only if the hook ran and the inner
        // submit() returned nothing.
        std::optional<PasswordChangeOutcome> second = PasswordChangeOutcome::Failed;
        // Runs inside the outer submit(), while its request is still open, which is how one thread
        // can produce the double click.
        f.service.duringRequest = [&] {
            QVERIFY(flow.working());
            second = flow.submit();
        };
        QCOMPARE(flow.submit(), std::optional(PasswordChangeOutcome::Changed));
        QVERIFY(!second);
        QCOMPARE(f.service.calls.size(), 1);
        QCOMPARE(f.messages.texts(), QStringList{u"修改成功"_qs});
        QVERIFY(!flow.working());
    }

    // "ok" is matched exactly, so "OK" falls into the general failure together with a missing
    // reply; "1" alone has a text of its own.
    void answers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closes");
        QTest::newRow("wrong") << u"1"_qs << u"The user name or password is incorrect, please check and try again"_qs
                               << false;
        QTest::newRow("ok") << u"ok"_qs << u"Successfully updated"_qs << true;
        QTest::newRow("no reply") << QString() << u"update failed, please try again later"_qs << false;
        QTest::newRow("other") << u"OK"_qs << u"update failed, please try again later"_qs << false;
    }
    void answers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(bool, closes);
        EngineFixture f;
        // Switches the texts to English before the flow is built; the other tests leave the
        // language alone and expect Chinese.
        f.app->applyLanguage(1);
        f.service.passwordAnswer = answer;
        PasswordChangeFlow flow(*f.app, f.service);
        QCOMPARE(flow.captions().value(u"sLabel4"_qs), u"Confirm Password:"_qs);
        QSignalSpy closed(&flow, &PasswordChangeFlow::closeRequested);
        flow.UserID = u"demo"_qs;
        flow.Upassword = u"old"_qs;
        flow.Upassword1 = flow.Upassword2 = u"newpass"_qs;
        flow.submit();
        QCOMPARE(f.messages.texts(), QStringList{message});
        // The success is news, not a warning.
        QCOMPARE(f.messages.shown.first().kind, closes ? Message::Kind::Information : Message::Kind::Warning);
        QCOMPARE(f.messages.shown.first().caption, u"Kelvo Network Client v2020.4"_qs);
        QCOMPARE(closed.size(), closes ? 1 : 0);
        // It was empty from the start, so "newpass" showing up here would mean that a successful
        // change had written to the session.
        QVERIFY(f.app->session.loginpass.isEmpty()); // the session's password is not touched
    }
};

QTEST_GUILESS_MAIN(TestPasswordChange)
#include "tst_passwordchange.moc"
