#include "account/AccountService.h"
#include "account/LoginFlow.h"
#include "account/PasswordChangeFlow.h"
#include "account/ui/LoginWindow.h"
#include "account/ui/PasswordWindow.h"
#include "account/ui/ServicePages.h"
#include "app/EngineAssembly.h"
#include "connection/ConnectionEngine.h"
#include "lines/ui/LineTableView.h"
#include "platform/sim/SimDialer.h"
#include "mainwindow/MainController.h"
#include "mainwindow/ui/MainWindow.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimulationControl.h"
#include "core/Intervals.h"
#include "platform/sim/SimL2tpSupport.h"
#include "support/PrivateBus.h"
#include "support/SimServer.h"
#include "views/MessageBoxPresenter.h"
#include "views/NoticePopup.h"
#include "views/QtTranslations.h"
#include "views/WindowLook.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QToolTip>
#include <QVariantMap>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

QJsonObject demoConfig()
{
    QFile file(SimServer::demoConfigPath());
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// One run of the program's windows against a simulator, on the simulated platform.
struct Run {
    SimServer sim;
    QTemporaryDir dir;
    MessageBoxPresenter messages;
    std::unique_ptr<EngineAssembly> engine;
    AppContext *app = nullptr;
    AccountService *service = nullptr;
    std::unique_ptr<MainController> controller;
    std::unique_ptr<MainWindow> window;

    explicit Run(const QJsonObject &config = demoConfig(), const QString &savelang = {})
    {
        QString error;
        if (!sim.start(config, ServiceProfile::builtIn(), &error))
            qFatal("simulator: %s", qPrintable(error));
        ProgramOptions options;
        options.profile = sim.clientProfile();
        options.platform = {PlatformKind::Sim, dir.path()};
        engine = std::make_unique<EngineAssembly>(EngineSetup{options, &messages, nullptr, nullptr});
        if (!savelang.isNull())
            engine->settings().setText(Settings::Text::savelang, savelang);
        MessageBoxPresenter::scriptAnswers();
        app = &engine->app();
        service = &engine->service();
        controller = std::make_unique<MainController>(*app, *service, engine->settings(), engine->lines(),
                                                      engine->connection(), engine->network());
        window = std::make_unique<MainWindow>(*controller, *service,
                                              servicePages(*service));
    }

    SimDesktop &desktop() const { return *engine->platform().simulation()->desktop(); }

    // Runs the main window's creation with the login window shown; act drives it.
    bool create(const std::function<void(LoginWindow &, LoginFlow &)> &act)
    {
        return controller->createWithLogin([&](LoginFlow &flow) {
            LoginWindow login(flow, servicePages(*service));
            login.show();
            act(login, flow);
        });
    }

    bool logIn(const QString &user = u"demo"_qs, const QString &password = u"demo123"_qs)
    {
        return create([&](LoginWindow &login, LoginFlow &) {
            QTest::keyClicks(login.findChild<QLineEdit *>(u"edt_user"_qs), user);
            QTest::keyClicks(login.findChild<QLineEdit *>(u"edt_pass"_qs), password);
            QTest::mouseClick(login.findChild<QPushButton *>(u"btn_login"_qs), Qt::LeftButton);
        });
    }

    QStringList scripts() const
    {
        QStringList out;
        for (const QJsonObject &r : sim.requests())
            out << r.value(u"path"_qs).toString().section(u'/', -1);
        return out;
    }

    template <typename W>
    W *main(const char *name) const
    {
        return window->findChild<W *>(QLatin1String(name));
    }
};

QStringList messageTexts()
{
    QStringList out;
    for (const Message &m : MessageBoxPresenter::recorded())
        out << m.text;
    return out;
}

} // namespace

// The desktop's notification service, as a test's object on the test's own session bus.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString app, summary, body;
        int timeout = 0;
    };
    QList<Notice> received;

public Q_SLOTS:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(replaces)
        Q_UNUSED(icon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        received.append({app, summary, body, timeout});
        return uint(received.size());
    }
};

class TestWindows : public QObject
{
    Q_OBJECT

    // A session bus of the test's own, set up before anything speaks D-Bus; null without
    // dbus-daemon. No notification service is on it unless a test puts one there.
    QTemporaryDir m_busHome;
    std::unique_ptr<PrivateBus> m_bus;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("KELVO_TIME_SCALE", "0.01");
        m_bus = std::make_unique<PrivateBus>(m_busHome.filePath(u"bus"_qs));
        if (!m_bus->start())
            m_bus.reset();
    }

    void cleanupTestCase() { m_bus.reset(); }

    void firstStartShowsDesignCaptions()
    {
        Run run;
        run.create([&](LoginWindow &login, LoginFlow &) {
            QCOMPARE(login.windowTitle(), u"凯沃加速器官方版v2020.4"_qs);
            QCOMPARE(login.findChild<QPushButton *>(u"btn_login"_qs)->text(), u"登  陆"_qs);
            QCOMPARE(login.findChild<QComboBox *>(u"lang"_qs)->currentText(), u"简体中文"_qs);
            QCOMPARE(login.size(), QSize(349, 330));
            QCOMPARE(run.app->session.langmode, 0);
            QCOMPARE(run.window->action(u"N2"_qs)->text(), u"帐户管理"_qs);
        });
    }

    void rememberedEnglishCaptionsBothWindows()
    {
        Run run(demoConfig(), u"1"_qs);
        run.create([&](LoginWindow &login, LoginFlow &) {
            QCOMPARE(run.app->session.langmode, 2);
            QCOMPARE(login.windowTitle(), u"Kelvo Network Client v2020.4"_qs);
            QCOMPARE(login.findChild<QPushButton *>(u"btn_login"_qs)->text(), u"Login"_qs);
            QCOMPARE(login.findChild<QLabel *>(u"Label3"_qs)->text(), u"Welcome to use Kelvo Network Client v2020.4"_qs);
            QCOMPARE(run.window->windowTitle(), u"Kelvo Network Client v2020.4"_qs);
            QCOMPARE(run.main<QPushButton>("btn_conn")->text(), u"Connect"_qs);
            QCOMPARE(run.window->action(u"N4"_qs)->text(), u"Update Password"_qs);
            QCOMPARE(run.main<LineTableView>("vt1")->model()->headerData(0, Qt::Horizontal).toString(),
                     u"Line name"_qs);
        });
    }

    void doubleClickOnLanguageCombo()
    {
        Run run;
        run.create([&](LoginWindow &login, LoginFlow &) {
            auto *lang = login.findChild<QComboBox *>(u"lang"_qs);
            QTest::mouseDClick(lang, Qt::LeftButton);
            QCOMPARE(lang->currentText(), u"English"_qs);
            QCOMPARE(login.findChild<QPushButton *>(u"btn_exit"_qs)->text(), u"Cancel"_qs);
            QTest::mouseDClick(lang, Qt::LeftButton);
            QCOMPARE(lang->currentIndex(), 0);
            QCOMPARE(login.findChild<QPushButton *>(u"btn_login"_qs)->text(), u"登  录"_qs);
            QCOMPARE(run.app->session.langmode, 1);
        });
    }

    void refusalsKeepTheWindowOpen_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << u"demo"_qs << u"nope"_qs << u"用户名或密码错误"_qs;
        QTest::newRow("trial used up") << u"trial"_qs << u"demo123"_qs << u"此帐户免费测试时间已经用完，请注册正式帐户"_qs;
    }
    void refusalsKeepTheWindowOpen()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        Run run;
        const bool ok = run.create([&](LoginWindow &login, LoginFlow &) {
            QVERIFY(QTest::qWaitForWindowActive(&login));
            auto *edtUser = login.findChild<QLineEdit *>(u"edt_user"_qs);
            QTest::keyClicks(edtUser, user);
            auto *edtPass = login.findChild<QLineEdit *>(u"edt_pass"_qs);
            QTest::keyClicks(edtPass, password);
            edtPass->setFocus();
            QTest::keyClick(edtPass, Qt::Key_Return); // Enter in a field logs in
            QCOMPARE(messageTexts(), QStringList{message});
            QCOMPARE(MessageBoxPresenter::recorded().first().caption, u"凯沃加速器官方版v2020.4"_qs);
            auto *label3 = login.findChild<QLabel *>(u"Label3"_qs);
            QVERIFY(label3->isVisible());
            QCOMPARE(label3->text(), message);
            QCOMPARE(QApplication::focusWidget(), edtUser);
            QVERIFY(login.isVisible());
            QCOMPARE(edtPass->text(), password);
        });
        QVERIFY(!ok);
    }

    void emptyPasswordFocusesThePasswordField()
    {
        Run run;
        run.create([&](LoginWindow &login, LoginFlow &) {
            QVERIFY(QTest::qWaitForWindowActive(&login));
            QTest::keyClicks(login.findChild<QLineEdit *>(u"edt_user"_qs), u"demo"_qs);
            QTest::mouseClick(login.findChild<QPushButton *>(u"btn_login"_qs), Qt::LeftButton);
            QCOMPARE(messageTexts(), QStringList{u"密码必须输入"_qs});
            QCOMPARE(MessageBoxPresenter::recorded().first().kind, Message::Kind::Warning);
            QCOMPARE(QApplication::focusWidget(), login.findChild<QLineEdit *>(u"edt_pass"_qs));
        });
        QVERIFY(run.sim.requests().isEmpty());
    }

    // The look of the login window and the message boxes: the user types the name at once;
    // texts from the service are plain text; a box shows its whole caption, with the icon and
    // buttons of its kind, and the buttons speak the interface language.
    void loginLookAndMessageBoxes()
    {
        Run run;
        run.create([&](LoginWindow &login, LoginFlow &) {
            QVERIFY(QTest::qWaitForWindowActive(&login));
            QCOMPARE(QApplication::focusWidget(), login.findChild<QLineEdit *>(u"edt_user"_qs));
            for (QLabel *l : login.findChildren<QLabel *>())
                QCOMPARE(l->textFormat(), Qt::PlainText);
            // Tab goes through the window from top to bottom.
            QStringList tabbed{QApplication::focusWidget()->objectName()};
            for (int i = 0; i < 7; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                tabbed << QApplication::focusWidget()->objectName();
            }
            QCOMPARE(tabbed, (QStringList{u"edt_user"_qs, u"edt_pass"_qs, u"lang"_qs, u"chkpass"_qs, u"btn_login"_qs,
                                          u"btn_exit"_qs, u"sButton2"_qs, u"sButton4"_qs}));
        });
        for (QLabel *l : run.window->findChildren<QLabel *>())
            QCOMPARE(l->textFormat(), Qt::PlainText);

        const Message message{Message::Kind::Information, u"Kelvo Network Client v2020.4 — a long caption"_qs,
                              u"<b>ok</b>"_qs};
        const auto box = MessageBoxPresenter::build(message, nullptr);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(box->width() > QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(message.caption));

        const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(translations + u"/qtbase_zh_CN.qm"_qs))
            QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
        const auto okText = [] {
            QMessageBox b;
            b.setStandardButtons(QMessageBox::Ok);
            return b.button(QMessageBox::Ok)->text().remove(u'&');
        };
        {
            // Deferred, the texts are read once a standard button is about to show.
            QtTranslations deferred(*run.app, QtTranslations::Start::Deferred);
            QCOMPARE(okText(), u"OK"_qs);
            QMessageBox shown;
            shown.setStandardButtons(QMessageBox::Ok);
            shown.show();
            QTRY_COMPARE(shown.button(QMessageBox::Ok)->text().remove(u'&'), u"确定"_qs);
        }
        QtTranslations qtTexts(*run.app);
        QCOMPARE(okText(), u"确定"_qs); // nothing applied yet: the Chinese of the design
        run.app->applyLanguage(1);      // English
        QCOMPARE(okText(), u"OK"_qs);
        run.app->applyLanguage(2); // Traditional
        QCOMPARE(okText(), u"確定"_qs);
    }

    void forcedUpdateSendsNoCredentialCheck()
    {
        QJsonObject config = demoConfig();
        QJsonObject discovery = config.value(u"discovery"_qs).toObject();
        discovery[u"version"_qs] = u"2020.5"_qs;
        discovery[u"updatemode"_qs] = u"3"_qs;
        config[u"discovery"_qs] = discovery;
        Run run(config);
        QVERIFY(!run.logIn());
        QVERIFY(!run.scripts().contains(u"usercheckkelvo20204.php"_qs));
        QVERIFY(run.scripts().contains(u"netcheckkelvo20204.php"_qs));
        SimDesktop &desktop = run.desktop();
        QCOMPARE(desktop.opened.size(), 1);
        QVERIFY(desktop.opened.first().contains(u"download"_qs));
    }

    void mainWindowAfterLogin()
    {
        Run run;
        QVERIFY(run.logIn());
        run.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
        QTRY_VERIFY(run.controller->firstShowDone());
        QCOMPARE(run.window->centralWidget()->size(), QSize(693, 488));

        auto *area = run.main<QComboBox>("AreaTxt2");
        auto *line = run.main<QComboBox>("IPAddrTxt");
        QCOMPARE(area->count(), 4);
        QCOMPARE(area->currentText(), u"电信线路"_qs);
        QCOMPARE(line->currentText(), u"上海01"_qs);
        QCOMPARE(run.main<QLabel>("linelabel")->text(), u"当前节点：上海01"_qs);
        QCOMPARE(run.main<QLabel>("userlabel")->text(), u"用户名：demo  剩余时间：30天"_qs);

        auto *view = run.main<LineTableView>("vt1");
        QCOMPARE(view->model()->rowCount(), 6);
        QCOMPARE(view->header()->sectionSize(0), 155);
        QCOMPARE(view->header()->sectionSize(1), 75);
        QCOMPARE(view->header()->sectionSize(2), 70);
        QCOMPARE(view->sizeHintForRow(0), 20);

        // A double-click selects the line but does not connect; Enter connects.
        const QRect second = view->visualRect(view->model()->index(2, 0));
        // (A real double-click starts with a click; the test tool's double-click alone has no press.)
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(line->currentText(), u"杭州01"_qs);
        QCOMPARE(run.main<QLabel>("linelabel")->text(), u"当前节点：杭州01"_qs);
        ConnectionEngine &connection = run.engine->connection();
        QCOMPARE(connection.phase(), ConnectionEngine::Phase::Idle);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(connection.target().lineName, u"杭州01"_qs);
        QCOMPARE(connection.target().protocol, DialProtocol::L2tp); // rb_lp2p is checked
        connection.disconnectLine();

        // Copy the line name.
        run.window->action(u"N19"_qs)->trigger();
        QCOMPARE(run.desktop().clipboard, u"杭州01"_qs);

        // Each header click flips the direction.
        auto *model = &run.controller->table();
        const bool before = model->ascending();
        QTest::mouseClick(view->header()->viewport(), Qt::LeftButton, {},
                          QPoint(view->header()->sectionViewportPosition(0) + 20, 10));
        QCOMPARE(model->sortColumn(), 0);
        QCOMPARE(model->ascending(), !before);
        QCOMPARE(view->header()->sortIndicatorOrder(), before ? Qt::DescendingOrder : Qt::AscendingOrder);

        // Choosing another area fills both the combo and the table.
        area->setCurrentIndex(1);
        Q_EMIT area->activated(1);
        QCOMPARE(line->currentText(), u"北京01"_qs);
        QCOMPARE(view->model()->rowCount(), 6);

        // Hidden menu items stay hidden.
        for (const char *name : {"N11", "N10", "H1", "L2TPQ1", "onechangeline", "N5", "N6"})
            QVERIFY2(!run.window->action(QLatin1String(name))->isVisible(), name);

        // The web panes got the service's pages.
        QTRY_VERIFY(!run.main<WebPane>("web2")->toPlainText().isEmpty());
        QVERIFY(MessageBoxPresenter::recorded().isEmpty());
    }

    // A batch test sorts by delay, ascending, whatever the user sorted by before: the header's
    // arrow says so.
    void batchTestTurnsTheSortArrow()
    {
        Run run;
        QVERIFY(run.logIn());
        run.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
        QTRY_VERIFY(run.controller->firstShowDone());
        auto *view = run.main<LineTableView>("vt1");
        QHeaderView *header = view->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 20, 10));
        QCOMPARE(header->sortIndicatorSection(), 0);
        run.main<QPushButton>("btn_speed")->click();
        QVERIFY(run.controller->batchTest().speedtesting());
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        run.main<QPushButton>("btn_speed")->click();
        QVERIFY(!run.controller->batchTest().speedtesting());
    }

    // The window follows the connection: the connect lock, the status panel, a drop with its
    // notice, the protocol choice and the disconnect.
    void connectDropAndDisconnect()
    {
        Run run;
        QVERIFY(run.logIn());
        run.window->show();
        QTRY_VERIFY(run.controller->firstShowDone());
        auto *conn = run.main<QPushButton>("btn_conn");
        auto *disconn = run.main<QPushButton>("btn_disconn");
        auto *table = run.main<LineTableView>("vt1");
        auto *status = run.main<QLabel>("statuslabel");
        auto *protocol = run.main<QLabel>("protocollabel");
        SimDialer &dialer = run.engine->platform().simulation()->dialer();
        QSignalSpy balloons(run.controller.get(), &MainController::balloon);

        QCOMPARE(protocol->text(), u"协议: L2TP"_qs); // what rb_lp2p, checked at the start, dials
        run.main<QRadioButton>("rb_pptp")->click();
        QCOMPARE(protocol->text(), u"协议: PPTP"_qs);
        run.main<QCheckBox>("sCheckBox1")->click();
        conn->click();
        QCOMPARE(status->text(), u"正在建立连接"_qs);
        QCOMPARE(run.main<QLabel>("linelabel")->text(), u"连接线路：上海01"_qs);
        QVERIFY(!table->isEnabled() && !run.main<QComboBox>("AreaTxt2")->isEnabled() && !conn->isEnabled());
        QVERIFY(disconn->isEnabled());
        QTRY_VERIFY(run.controller->connected());
        QCOMPARE(status->text(), u"连接成功"_qs);
        QCOMPARE(dialer.dials().last().entry.protocol, DialProtocol::Pptp);
        QVERIFY(dialer.dials().last().entry.requireMaxEncryption);
        QTRY_VERIFY(!run.main<QLabel>("datalabel")->text().isEmpty());
        QVERIFY(run.main<QLabel>("datalabel")->text().startsWith(u"已加速:"_qs));
        QCOMPARE(run.controller->statusPanel2(), run.main<QLabel>("datalabel")->text());

        // The tunnel drops: the drop watch notices it and releases the window.
        dialer.drop();
        QTRY_COMPARE(status->text(), u"已断开连接"_qs);
        QVERIFY(!run.controller->connected());
        QVERIFY(table->isEnabled() && conn->isEnabled() && !disconn->isEnabled());
        QVERIFY(!balloons.isEmpty());
        QCOMPARE(balloons.last().value(0).toString(), u"断开提示"_qs);
        QCOMPARE(balloons.last().value(1).toString(), u"已经断开连接"_qs);

        // Connected again, then the user's disconnect.
        run.main<QRadioButton>("rb_lp2p")->click();
        QCOMPARE(protocol->text(), u"协议: L2TP"_qs);
        conn->click();
        QTRY_VERIFY(run.controller->connected());
        QCOMPARE(dialer.dials().last().entry.protocol, DialProtocol::L2tp);
        QVERIFY(!dialer.dials().last().entry.requireMaxEncryption); // 128-bit is a PPTP choice
        disconn->click();
        QCOMPARE(status->text(), u"连接已经断开"_qs);
        QCOMPARE(run.controller->statusPanel1(), u"连接已断开"_qs);
        QVERIFY(table->isEnabled() && conn->isEnabled() && !disconn->isEnabled());
        QVERIFY(run.main<QLabel>("localiplabel")->text().isEmpty());
        QVERIFY(MessageBoxPresenter::recorded().isEmpty());
    }

    // The labels above the status bar are too narrow for an IP change's outcome: they cut it and
    // show it whole as their tool tip. The status bar shows it whole, in its first panel while
    // that is the status, then in a third panel until the next change ends, whatever the
    // connection does meanwhile.
    void ipChangeOutcomeStaysReadable()
    {
        Run run;
        QVERIFY(run.logIn());
        run.window->show();
        QTRY_VERIFY(run.controller->firstShowDone());
        auto *first = run.window->findChild<QLabel *>(u"StatusBar1Panel1"_qs);
        auto *third = run.window->findChild<QLabel *>(u"StatusBar1Panel3"_qs);
        auto *localip = run.main<QLabel>("localiplabel");
        QVERIFY(first && third && !third->isVisible());

        run.main<QPushButton>("btn_conn")->click();
        QTRY_VERIFY(run.controller->connected());
        // No preset and no name servers from the VPN server: the third panel says so meanwhile.
        QVERIFY(third->isVisible());
        QCOMPARE(third->text(), u"DNS 未受保护"_qs);
        const QString outcome = u"IP changed: 198.51.100.1 → 198.51.100.3"_qs;
        run.engine->connection().showIpChangeOutcome(outcome);
        QCOMPARE(first->text(), outcome);
        QCOMPARE(third->text(), u"DNS 未受保护"_qs); // the outcome not twice
        QCOMPARE(localip->toolTip(), outcome);
        QCOMPARE(run.main<QLabel>("statuslabel")->toolTip(), outcome);

        run.main<QPushButton>("btn_disconn")->click();
        QVERIFY(!run.controller->connected());
        QVERIFY(first->text() != outcome);
        QVERIFY(third->isVisible());
        QCOMPARE(third->text(), outcome);
        const QString next = u"IP not changed after trying 3 lines"_qs;
        run.engine->connection().showIpChangeOutcome(next);
        QCOMPARE(first->text(), next);
        QVERIFY(!third->isVisible());
    }

    // Enter connects only from the window itself and from the line table: an Enter in the
    // search box searches, one in a combo chooses, and neither dials.
    void enterInTheSearchBoxOrAComboDoesNotConnect()
    {
        Run run;
        QVERIFY(run.logIn());
        run.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
        QTRY_VERIFY(run.controller->firstShowDone());
        ConnectionEngine &connection = run.engine->connection();
        auto *search = run.main<QLineEdit>("linenametxt");
        search->setFocus();
        QTest::keyClicks(search, u"01"_qs);
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(connection.phase(), ConnectionEngine::Phase::Idle);
        for (const char *combo : {"AreaTxt2", "IPAddrTxt"}) {
            auto *box = run.main<QComboBox>(combo);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY2(connection.phase() == ConnectionEngine::Phase::Idle, combo);
        }
        QVERIFY(run.engine->platform().simulation()->dialer().dials().isEmpty());

        // The window itself, with no control holding the keyboard.
        if (QWidget *focus = run.window->focusWidget())
            focus->clearFocus();
        QTest::keyClick(run.window.get(), Qt::Key_Return);
        QVERIFY(connection.phase() != ConnectionEngine::Phase::Idle);
        connection.disconnectLine();
    }

    // The hidden "L2TP强制生效" item asks, restarts the L2TP services and says it is done; No
    // changes nothing.
    void hiddenL2tpItemForcesTheSettings()
    {
        Run run;
        QVERIFY(run.logIn());
        SimL2tpSupport &l2tp = run.engine->platform().simulation()->l2tp();
        QAction *item = run.window->action(u"L2TPQ1"_qs);
        QVERIFY(!item->isVisible());
        MessageBoxPresenter::scriptAnswers({false});
        item->trigger();
        QCOMPARE(messageTexts(), QStringList{u"确定要强制生效L2TP的设置吗？"_qs});
        QCOMPARE(l2tp.restarts(), 0);
        MessageBoxPresenter::scriptAnswers({true, true});
        item->trigger();
        QCOMPARE(l2tp.restarts(), 1);
        QCOMPARE(messageTexts(), (QStringList{u"确定要强制生效L2TP的设置吗？"_qs, u"强制生效OK!\r\n\r\n尝试继续连接"_qs}));
    }

    // A status text longer than its label is cut visibly there (the label's tool tip holds it);
    // the first panel of the status bar shows it whole, wrapped onto as many lines as it needs (a
    // failure's reason and the system's cause on a line of its own), and the window grows to fit.
    void longStatusTextsCanBeRead_data()
    {
        QTest::addColumn<QString>("text");
        const QString cause = u"\npppd ended with status 1: Couldn't open the /dev/ppp device: No such file or "
                              u"directory; load the ppp_generic module (modprobe ppp_generic)"_qs;
        QTest::newRow("English 691") << u"Error:691 Username or password cannot be verified"_qs;
        QTest::newRow("English 800") << u"Error:800 May your network to limit or the line fault"_qs;
        QTest::newRow("Simplified 691") << u"错误：691 用户名和密码无法验证"_qs;
        QTest::newRow("Traditional change") << u"正在準備連接下一條線路"_qs;
        QTest::newRow("Traditional 800") << u"錯誤：800 可能您的網絡有限制或此線路存在故障"_qs;
        const QString english633 = u"Error:633 System fault, please open the client or restart the computer"_qs;
        QTest::newRow("English 633 with its cause") << english633 + cause;
        QTest::newRow("Simplified 633 with its cause")
            << u"错误：633 系统故障，请重新打开客户端或重新启动电脑"_qs + cause;
    }

    void longStatusTextsCanBeRead()
    {
        QFETCH(QString, text);
        Run run;
        QVERIFY(run.logIn());
        run.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
        const int heightBefore = run.window->height();
        run.engine->connection().showStatus(text);
        auto *status = run.main<QLabel>("statuslabel");
        // (How much fits depends on the fonts at hand; the English texts never fit.)
        const QString firstLine = text.section(u'\n', 0, 0);
        if (text.contains(u'\n') || status->fontMetrics().horizontalAdvance(text) > status->contentsRect().width()) {
            QVERIFY2(status->text().endsWith(u'…'), qPrintable(status->text()));
            QVERIFY(firstLine.startsWith(status->text().chopped(1)));
        } else {
            QVERIFY(!text.startsWith(u"Error"_qs));
            QCOMPARE(status->text(), text);
        }
        QCOMPARE(status->toolTip(), text);
        auto *panel = run.main<QLabel>("StatusBar1Panel1");
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->text(), text);
        QCOMPARE(run.controller->statusPanel1(), text);
        // Every line of it has room: the panel is as tall as its text at its width, and lies inside
        // the window.
        QTRY_VERIFY(panel->height() >= panel->heightForWidth(panel->width()));
        const int lines = panel->height() / panel->fontMetrics().lineSpacing();
        QVERIFY2(lines >= text.count(u'\n') + 1, qPrintable(QString::number(lines)));
        QTRY_VERIFY(panel->mapTo(run.window.get(), QPoint(0, panel->height())).y() <= run.window->height());
        QVERIFY(run.window->height() >= heightBefore);
        // The window keeps its client area; the status bar comes below it.
        QCOMPARE(run.window->centralWidget()->size(), QSize(693, 488));
    }

    // The application's hint timing: a tip shows at once and hides after its time (10 s, here
    // scaled like every timer).
    void tooltipsShowAtOnceAndHideAfterTheirTime()
    {
        Run run;
        QVERIFY(run.logIn());
        run.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(run.window.get()));
        QTRY_VERIFY(run.controller->firstShowDone());
        auto *label = run.main<QLabel>("userlabel");
        QVERIFY(!label->toolTip().isEmpty());
        QCOMPARE(label->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, label), 0);
        QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), label->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(label, &help);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), label->toolTip());
        QElapsedTimer shown;
        shown.start();
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 5000);
        QVERIFY2(shown.elapsed() >= Intervals::scaled(Intervals::hintHidePause) * 8 / 10,
                 qPrintable(QString::number(shown.elapsed())));
    }

    // Without a system tray, balloons go to the desktop's notification service and the window
    // minimises to the task bar instead of vanishing.
    void withoutATrayBalloonsBecomeDesktopNotifications()
    {
        if (!m_bus)
            QSKIP("dbus-daemon is not installed");
        Run run;
        QVERIFY(run.logIn());
        run.window->show();
        QTRY_VERIFY(run.controller->firstShowDone());
        if (run.window->tray())
            QSKIP("this desktop has a system tray");
        FakeNotifications server;
        const QString name = u"fake-notifications"_qs;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(m_bus->address()), name);
            QVERIFY(bus.registerObject(u"/org/freedesktop/Notifications"_qs, &server,
                                       QDBusConnection::ExportAllSlots));
            QVERIFY(bus.registerService(u"org.freedesktop.Notifications"_qs));
        }
        Q_EMIT run.controller->balloon(u"断开提示"_qs, u"已经断开连接 <b>&"_qs);
        QTRY_COMPARE(server.received.size(), 1);
        QCOMPARE(server.received[0].summary, u"断开提示"_qs);
        QCOMPARE(server.received[0].body, u"已经断开连接 &lt;b&gt;&amp;"_qs); // shown as text
        QCOMPARE(server.received[0].timeout, 10000);
        QCOMPARE(server.received[0].app, run.window->windowTitle());
        QVERIFY(!run.window->notice()->isVisible());

        Q_EMIT run.controller->minimiseToTray();
        QTRY_VERIFY(run.window->isMinimized());
        QCoreApplication::processEvents(); // where a tray holds it, the window would hide now
        QVERIFY(run.window->isVisible());
        QDBusConnection::connectToBus(QString::fromUtf8(m_bus->address()), name)
            .unregisterService(u"org.freedesktop.Notifications"_qs);
        QDBusConnection::disconnectFromBus(name);
    }

    void withoutATrayTheWindowStaysReachable()
    {
        Run run;
        QVERIFY(run.logIn());
        run.window->show();
        QTRY_VERIFY(run.controller->firstShowDone());
        if (run.window->tray())
            QSKIP("this desktop has a system tray");
        run.window->showMinimized();
        QTRY_VERIFY(run.window->isMinimized());
        QVERIFY(run.window->isVisible()); // an ordinary minimised window, not hidden
        Q_EMIT run.controller->balloon(u"更新提示"_qs, u"已经有更新版本"_qs);
        QVERIFY(run.window->notice()->isVisible());
    }

    void failingPageLeavesAnEmptyPane()
    {
        Run run;
        WebPane pane(servicePages(*run.service), {});
        pane.setHtml(u"<p>old</p>"_qs);
        QSignalSpy loaded(&pane, &WebPane::loaded);
        pane.navigate(QStringLiteral("http://127.0.0.1:%1/kelvoclient/missing.htm").arg(SimServer::closedPort()));
        QVERIFY(loaded.wait());
        QCOMPARE(loaded.first().first().toBool(), false);
        QVERIFY(pane.toPlainText().isEmpty());
        QVERIFY(MessageBoxPresenter::recorded().isEmpty());
    }

    // A page host that accepts and never answers must not hold anything up: the request runs
    // in the background, and what happens meanwhile (a login, a close) runs in the program's
    // own event loop, not inside a wait for the page.
    void silentPageHostBlocksNothing()
    {
        Run run;
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        {
            WebPane pane(servicePages(*run.service), {});
            pane.navigate(QStringLiteral("http://127.0.0.1:%1/kelvoclient/top.htm").arg(silent.serverPort()));
            int level = -1;
            QTimer::singleShot(0, &pane, [&level] { level = QThread::currentThread()->loopLevel(); });
            QTRY_VERIFY(level >= 0);
            QCOMPARE(level, 0);
            QTRY_VERIFY(silent.hasPendingConnections());
        }
        // Ending the run ends the page request that still waits.
    }

    void passwordWindow()
    {
        Run run;
        QVERIFY(run.logIn());
        PasswordChangeFlow flow(*run.app, *run.service);
        PasswordWindow window(flow);
        window.show();
        QCOMPARE(window.size(), QSize(290, 181));
        QCOMPARE(window.windowTitle(), u"修改密码"_qs);
        QTest::keyClicks(window.findChild<QLineEdit *>(u"UserID"_qs), u"demo"_qs);
        QTest::keyClicks(window.findChild<QLineEdit *>(u"Upassword"_qs), u"demo123"_qs);
        QTest::keyClicks(window.findChild<QLineEdit *>(u"Upassword1"_qs), u"12345"_qs);
        QTest::keyClicks(window.findChild<QLineEdit *>(u"Upassword2"_qs), u"12345"_qs);
        auto *submit = window.findChild<QPushButton *>(u"sButton1"_qs);
        QTest::mouseClick(submit, Qt::LeftButton);
        QCOMPARE(messageTexts(), QStringList{u"新密码至少6位"_qs});
        QTest::keyClicks(window.findChild<QLineEdit *>(u"Upassword1"_qs), u"6"_qs);
        QTest::keyClicks(window.findChild<QLineEdit *>(u"Upassword2"_qs), u"6"_qs);
        QTest::mouseClick(submit, Qt::LeftButton);
        QCOMPARE(messageTexts().last(), u"修改成功"_qs);
        QVERIFY(!window.isVisible());
        QVERIFY(run.scripts().contains(u"mypass_savekelvo20204.php"_qs));
    }

    void appIconHasEverySizeFromItsImages()
    {
        const QIcon icon = WindowLook::appIcon();
        for (int size : {16, 24, 32, 48, 64}) {
            const QImage image = icon.pixmap(size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // The blue square with the white letter: a blue middle of the left edge, a white stroke
            // somewhere in the middle row.
            const QColor edge = image.pixelColor(size / 8, size / 2);
            QVERIFY2(edge.blue() > 150 && edge.red() < 100, qPrintable(edge.name()));
            bool white = false;
            for (int x = 0; x < size; ++x)
                white = white || image.pixelColor(x, size / 2) == QColor(Qt::white);
            QVERIFY(white);
        }
    }
};

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
