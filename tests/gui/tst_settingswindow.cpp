/*
 * Exercises SettingsWindow on top of an EngineFixture, using simulated clicks and keys. The tests
 * get a form from the engine, load it and only then build the window on it, so the controls start
 * from loaded options. Session values that affect captions or hidden groups are set before that.
 * Controls are found by object name through child(), and results are read from the controls, the
 * form, the recorded messages and the settings store.
 */
#include "core/Wait.h"
#include "platform/factory/PlatformFactory.h"
#include "settings/AdvancedSettings.h"
#include "settings/ui/SettingsWindow.h"
#include "support/EngineFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// The advanced settings window on the offscreen platform: its controls, defaults and layout, the
// groups it hides and disables, and OK through the engine's checks.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

    template <typename W> static W *child(QWidget &window, const char *name)
    {
        // findChild searches the whole tree and matches both type and name, so a control that
        // exists under another class also gives null. qFatal ends the run there, because QVERIFY
        // contains a plain return and cannot be used in a function that returns a value.
        W *w = window.findChild<W *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

private Q_SLOTS:
    void controlsDefaultsAndLayout()
    {
        EngineFixture f;
        // The English captions checked below depend on this mode, so it is set before the form and
        // window exist.
        f.app->session.langmode = 2;
        f.app->session.ipchangeflag = u"2"_qs;
        auto form = f.engine->newAdvancedSettings();
        form->load();
        SettingsWindow window(*form, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(window.windowTitle(), u"Advanced settings"_qs);
        QCOMPARE(window.size(), QSize(644, 505));
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(child<QComboBox>(window, "shortcutname")->currentText(), u"F6"_qs);
        QCOMPARE(child<QComboBox>(window, "shortcutname")->count(), 9);
        QCOMPARE(child<QLineEdit>(window, "acltime")->text(), u"180"_qs);
        QCOMPARE(child<QLineEdit>(window, "redialtime")->text(), u"30"_qs);
        QCOMPARE(child<QLineEdit>(window, "dnsiptxt")->text(), u"202.96.128.86,202.96.134.33"_qs);
        QVERIFY(child<QRadioButton>(window, "sRadioButton1")->isChecked());
        QCOMPARE(child<QRadioButton>(window, "sRadioButton3")->text(),
                 u"Set to DNSPodDNS(119.29.29.29,182.254.116.116)"_qs);
        for (const char *box : {"shortcutkeycheck", "shortcutdelcheck", "aclcheck", "acldelcheck", "redialcheck",
                                "stoplocalcheck", "taskmincheck"})
            QVERIFY(!child<QCheckBox>(window, box)->isChecked());
        // IPv6 leak protection is on until the user turns it off; the kill switch is explained.
        QVERIFY(child<QCheckBox>(window, "ipv6block")->isChecked());
        QVERIFY(!child<QCheckBox>(window, "killswitch")->isChecked());
        QVERIFY(child<QLabel>(window, "killswitchnote")->text().startsWith(u"Until you disconnect"_qs));
        // The hints are Chinese in every language.
        QVERIFY(child<QCheckBox>(window, "stoplocalcheck")->toolTip().startsWith(u"说明：\n\n1、"_qs));
        QCOMPARE(child<QRadioButton>(window, "sRadioButton5")->toolTip(),
                 u"此DNS拦截钓鱼、病毒、木马等网站  增强网银、证券、购物、游戏、隐私信息安全"_qs);

        // Hot key top left, automatic change below it, redial top right, other below it, DNS
        // below both, the buttons at the bottom; everything inside the client area.
        auto at = [&](const char *name) { return child<QWidget>(window, name)->geometry(); };
        // QRect::bottom() is top + height - 1, so the strict comparisons still let two groups
        // touch: one at y 0 with height 10 has bottom 9, and the next may start at 10.
        QCOMPARE(at("sGroupBox2").top(), at("sGroupBox3").top());
        QVERIFY(at("sGroupBox2").right() < at("sGroupBox3").left());
        QVERIFY(at("sGroupBox2").bottom() < at("sGroupBox1").top());
        QVERIFY(at("sGroupBox3").bottom() < at("sGroupBox4").top());
        QVERIFY(at("sGroupBox1").bottom() < at("sGroupBox5").top());
        QVERIFY(at("sGroupBox5").bottom() < at("sGroupBox6").top());
        QVERIFY(at("sGroupBox6").bottom() < at("sButton1").top());
        // Only direct children are compared, because geometry() is relative to the parent: a
        // control nested in a group has coordinates that mean nothing against window.rect().
        for (const QWidget *w : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(window.rect().contains(w->geometry()), qPrintable(w->objectName()));
        // Radio buttons from top to bottom in the order of the options.
        int previous = -1;
        // Starting from -1 lets the first button sit at y 0, and the strict comparison fails if
        // two options share a row.
        for (DnsOption option : allDnsOptions) {
            // The byte array from toLatin1() is a temporary that lives until the end of this full
            // expression, so the pointer stays valid during the child() call but must not be kept.
            const int top = child<QRadioButton>(window, dnsOptionControl(option).toLatin1().constData())->y();
            QVERIFY(top > previous);
            previous = top;
        }
    }

    void okGoesThroughTheChecksAndSaves()
    {
        EngineFixture f;
        f.app->session.langmode = 1;
        // With this flag the hot key and automatic change groups are hidden, while the redial
        // group stays visible.
        f.app->session.ipchangeflag = u"1"_qs;
        auto form = f.engine->newAdvancedSettings();
        form->load();
        SettingsWindow window(*form, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(child<QCheckBox>(window, "aclcheck")->text(), u"启用自动换IP"_qs);
        QVERIFY(!child<QGroupBox>(window, "sGroupBox2")->isVisible());
        QVERIFY(!child<QGroupBox>(window, "sGroupBox1")->isVisible());
        QVERIFY(child<QGroupBox>(window, "sGroupBox3")->isVisible());

        // The hidden interval is still checked.
        form->options.acltime = u"29"_qs;
        // The interval was set on the form directly, since its group is hidden from the user. 29
        // is one below the limit, so OK must show the message and leave the window open.
        QTest::mouseClick(child<QPushButton>(window, "sButton1"), Qt::LeftButton);
        QCOMPARE(f.messages.texts(), QStringList{u"间隔时间不能小于30秒"_qs});
        QVERIFY(window.isVisible());

        // 30 is the lowest interval accepted. The redial time typed next is 20 and is accepted as
        // well, so the limit of 30 does not apply to it.
        form->options.acltime = u"30"_qs;
        QLineEdit *redial = child<QLineEdit>(window, "redialtime");
        // Without the selection the typed digits would be added to the loaded text instead of
        // replacing it.
        redial->selectAll();
        QTest::keyClicks(redial, u"20"_qs);
        // Clicked on the indicator, as a user does.
        QTest::mouseClick(child<QCheckBox>(window, "redialcheck"), Qt::LeftButton, {}, QPoint(6, 11));
        QTest::mouseClick(child<QRadioButton>(window, "sRadioButton7"), Qt::LeftButton, {}, QPoint(6, 9));
        QTest::mouseClick(child<QPushButton>(window, "sButton1"), Qt::LeftButton);
        // The recorder still holds the message from the refused OK, so a count of one means the
        // second OK showed nothing new.
        QCOMPARE(f.messages.shown.size(), 1);
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(f.settings->text(Settings::Text::redialtime), u"20"_qs);
        QVERIFY(f.engine->sessionSettings().redialcheck);
        QCOMPARE(form->dnsOption, DnsOption::ali);

        // Opened again, the window shows the DNS choice it was confirmed with.
        auto again = f.engine->newAdvancedSettings();
        again->load();
        SettingsWindow second(*again, false);
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        QVERIFY(child<QRadioButton>(second, "sRadioButton7")->isChecked());
        QVERIFY(!child<QRadioButton>(second, "sRadioButton1")->isChecked());
        QVERIFY(child<QCheckBox>(second, "redialcheck")->isChecked());
    }

    // kelvo-cli settings changes the store while the window is open: its controls show the new
    // values, except where the user has changed them.
    void showsWhatAnotherProgramChanges()
    {
        EngineFixture f;
        f.engine->newAdvancedSettings()->load();
        f.engine->followSettingsStore();
        auto form = f.engine->newAdvancedSettings();
        form->load();
        SettingsWindow window(*form, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // This turns the box on without pressing OK, which makes it an unsaved change by the user.
        QTest::mouseClick(child<QCheckBox>(window, "stoplocalcheck"), Qt::LeftButton, {}, QPoint(6, 11));

        // A second platform on the fixture's directory, with its own Settings object, plays the
        // other program. It is declared first so that it outlives otherSettings, which is built on
        // its registry and secrets.
        auto other = createPlatform({PlatformKind::Sim, f.dir.path()});
        Settings otherSettings(*other->registry, *other->secrets);
        otherSettings.setFlag(Settings::Flag::taskmincheck, true);
        otherSettings.setFlag(Settings::Flag::stoplocalcheck, false);
        otherSettings.setText(Settings::Text::redialtime, u"45"_qs);
        // The new values reach the window some time after the writes, so the test waits for a box
        // that starts unchecked before it reads the other controls.
        QVERIFY(Wait::until([&] { return child<QCheckBox>(window, "taskmincheck")->isChecked(); }, 10000));
        QCOMPARE(child<QLineEdit>(window, "redialtime")->text(), u"45"_qs);
        // The other program wrote false for this flag, yet the box keeps the user's tick.
        QVERIFY(child<QCheckBox>(window, "stoplocalcheck")->isChecked());
    }

    void connectedLeavesOnlyTheDnsGroup()
    {
        EngineFixture f;
        f.app->session.ipchangeflag = u"2"_qs;
        auto form = f.engine->newAdvancedSettings();
        form->load();
        // The second argument is true only in this test; it disables four groups but leaves the
        // DNS group and both buttons usable.
        SettingsWindow window(*form, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const char *group : {"sGroupBox2", "sGroupBox1", "sGroupBox3", "sGroupBox4"})
            QVERIFY(!child<QGroupBox>(window, group)->isEnabled());
        QVERIFY(child<QGroupBox>(window, "sGroupBox5")->isEnabled());
        QVERIFY(!child<QLineEdit>(window, "acltime")->isEnabled());
        QVERIFY(child<QPushButton>(window, "sButton1")->isEnabled());
        QVERIFY(child<QPushButton>(window, "sButton2")->isEnabled());
        QTest::mouseClick(child<QPushButton>(window, "sButton2"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        // Nothing was edited before sButton2 closed the window, so the stored options must still
        // equal a default-constructed AdvancedOptions.
        QCOMPARE(f.settings->loadAdvancedOptions(), AdvancedOptions());
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it; otherwise its meta-object code would be missing at link time.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
