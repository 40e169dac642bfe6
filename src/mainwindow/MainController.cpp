/*
 * Keeps the state the main window shows and turns its commands into calls on the line panel, the
 * connection engine and the account service. Handlers for their signals update the stored texts
 * and emit changed(), after which the window reads everything again. createWithLogin() has to
 * succeed first; the window's first show then starts a timer whose step loads the lines and sets
 * the page addresses. The line and status labels keep the last text seen from each writer, which
 * tells a new text from a repeated one.
 */
#include "mainwindow/MainController.h"

#include "account/AccountService.h"
#include "account/LoginFlow.h"
#include "account/WebPages.h"
#include "connection/ConnectionTexts.h"
#include "core/AppContext.h"
#include "core/Intervals.h"
#include "core/MessagePresenter.h"
#include "core/TextChoice.h"
#include "core/Version.h"
#include "mainwindow/MainCaptions.h"
#include "netconfig/NetworkConfig.h"
#include "platform/Platform.h"
#include "service/Discovery.h"
#include "service/LineAuthorisation.h"
#include "service/ServiceProfile.h"
#include "settings/Settings.h"

#include <QCoreApplication>

MainController::MainController(AppContext &app, AccountService &service, Settings &settings, LinePanel &lines,
                               ConnectionEngine &connection, NetworkConfig &network, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_service(service)
    , m_settings(settings)
    , m_lines(lines)
    , m_connection(connection)
    , m_network(network)
{
    // Neither timer starts here: onShown() starts mainshow, and the login flow's updateAnnounced
    // starts vercheck.
    m_mainshow.setObjectName(QStringLiteral("mainshow"));
    m_mainshow.setSingleShot(true);
    m_mainshow.setInterval(Intervals::scaled(Intervals::mainshow));
    connect(&m_mainshow, &QTimer::timeout, this, &MainController::runFirstShowStep);
    m_vercheck.setObjectName(QStringLiteral("vercheck"));
    m_vercheck.setInterval(Intervals::scaled(Intervals::vercheck));
    connect(&m_vercheck, &QTimer::timeout, this, &MainController::remindOfUpdate);

    connect(&app, &AppContext::languageApplied, this, &MainController::onLanguageApplied);
    connect(&catalogue(), &LineCatalogue::changed, this, &MainController::onCatalogueChanged);
    // The languageApplied connection covers later changes; this call gives the panel the language
    // already in force.
    m_lines.setLanguage(app.session.langmode, app.title());
    connect(&batchTest(), &BatchSpeedTest::captionChanged, this, &MainController::changed);
    connect(&batchTest(), &BatchSpeedTest::focusLineCombo, this, &MainController::focusLineCombo);
    connect(&singleTest(), &SingleSpeedTest::focusLineCombo, this, &MainController::focusLineCombo);
    connect(&singleTest(), &SingleSpeedTest::changed, this, &MainController::changed);

    connect(&connection, &ConnectionEngine::changed, this, &MainController::onConnectionChanged);
    connect(&connection, &ConnectionEngine::balloon, this, &MainController::balloon);
    connect(&connection, &ConnectionEngine::trayHintRequested, this, [this](const QString &hint) {
        m_trayHint = hint;
        Q_EMIT changed();
    });
    connect(&connection, &ConnectionEngine::minimiseToTrayRequested, this, &MainController::minimiseToTray);
    connect(&connection, &ConnectionEngine::lineChoiceMissing, this, &MainController::focusLineCombo);
    connect(&connection, &ConnectionEngine::stopBatchTestRequested, &batchTest(), &BatchSpeedTest::stopbatchtest);
    // The automatic and one-key IP change answer autoChangeStartRequested, autoChangeStopRequested
    // and immediateChangeRequested; until it is built they start nothing.
}

void MainController::onCatalogueChanged()
{
    // Compared with the catalogue's own last text, not with the label. If the catalogue wrote "A"
    // and the connection then wrote "B", another catalogue change that still says "A" leaves "B"
    // standing.
    const QString text = catalogue().linelabel();
    if (text != m_catalogueLinelabel) {
        m_catalogueLinelabel = text;
        m_linelabel = text;
    }
    Q_EMIT changed();
}

void MainController::onConnectionChanged()
{
    const ConnectionView &v = m_connection.view();
    if (v.linelabel != m_connectionLinelabel) {
        // An empty text is remembered but does not clear the label. For the sequence "X", "", "X"
        // the last one therefore counts as new and is written again, even if the catalogue changed
        // the label in between.
        m_connectionLinelabel = v.linelabel;
        if (!v.linelabel.isEmpty())
            m_linelabel = v.linelabel;
    }
    // Worked out before the status block, which needs it: a new status text goes to the first
    // panel only if the engine did not change the panel text in the same step. If both changed,
    // the panel text wins.
    const bool panelChanged = v.statusPanel1 != m_connectionPanel1;
    if (v.statuslabel != m_connectionStatuslabel) {
        m_connectionStatuslabel = v.statuslabel;
        if (!v.statuslabel.isEmpty()) {
            m_statuslabel = v.statuslabel;
            if (!panelChanged)
                m_statusPanel1 = v.statuslabel;
        }
    }
    if (panelChanged) {
        m_connectionPanel1 = v.statusPanel1;
        // Unlike the two labels, the panel also takes an empty text, which clears it.
        m_statusPanel1 = v.statusPanel1;
    }
    Q_EMIT changed();
}

QString MainController::protocollabel() const
{
    // Always the protocol that the checked button dials. (The design's caption reads "PPTP" while
    // L2TP is checked, until a button is clicked.)
    return m_protocol == DialProtocol::Pptp ? m_app.text(u"Protocol: PPTP"_qs, u"协议: PPTP"_qs)
                                            : m_app.text(u"Protocol: L2TP"_qs, u"协议: L2TP"_qs);
}

void MainController::chooseProtocol(DialProtocol protocol)
{
    m_protocol = protocol;
    Q_EMIT changed();
}

void MainController::setEncrypt128(bool on)
{
    // No changed() here, as no text or state that the window refreshes depends on it; the value is
    // read at the next requestConnect().
    m_encrypt128 = on;
}

Captions MainController::captions() const
{
    // The table gives the resting captions. While a batch test runs, its own caption replaces the
    // one for btn_speed, and the title is added under "window", a key that belongs to no control.
    Captions c = captionsFor(mainCaptionTable(), m_app.session.langmode);
    c.insert(u"window"_qs, m_app.title());
    if (m_lines.batchTest().speedtesting())
        c.insert(u"btn_speed"_qs, m_lines.batchTest().btnSpeedCaption());
    return c;
}

void MainController::onLanguageApplied()
{
    m_lines.setLanguage(m_app.session.langmode, m_app.title());
    m_statuslabel = m_app.text(u"Disconnected"_qs, u"未连接"_qs);
    Q_EMIT changed();
}

bool MainController::createWithLogin(const std::function<void(LoginFlow &)> &showLogin)
{
    {
        // The flow lives only in this block, so its line list must be handed to the catalogue
        // before the block ends. Success is read from the session, not from showLogin, which
        // returns nothing.
        LoginFlow login(m_app, m_service, m_settings);
        connect(&login, &LoginFlow::loggedIn, this, &MainController::onLoggedIn);
        connect(&login, &LoginFlow::updateAnnounced, &m_vercheck, qOverload<>(&QTimer::start));
        login.loadRemembered();
        showLogin(login);
        if (m_app.session.loggedin)
            catalogue().setLineList(login.lineList());
    }
    if (!m_app.session.loggedin) {
        Q_EMIT closeRequested();
        return false;
    }
    // The tray icon is allowed only from here on, so none appears while the login window is open.
    m_trayEnabled = true;
    m_trayHint = m_app.title();
    Q_EMIT changed();
    return true;
}

void MainController::onLoggedIn()
{
    const Session &s = m_app.session;
    const TextPiece name = TextPiece::fixed(u"UserName："_qs, u"用户名："_qs);
    // "expire" is a marker, not a text to show: the label gets the user name, two spaces and the
    // expired mark. Other account information is shown as it came.
    if (s.accountinfo == QLatin1String("expire"))
        m_userlabel = composeText(
            s.langmode, {name, TextPiece::data(s.loginuser + u"  "_qs + ConnectionTexts::expiredMark(s.langmode))});
    else
        m_userlabel = composeText(s.langmode, {name, TextPiece::data(s.loginuser + u"  "_qs + s.accountinfo)});
    m_statuslabel = m_app.text(u"Disconnected"_qs, u"未连接"_qs);
    // From -1 to 0: the window's mode selector goes from no selection to its one entry.
    m_routetype = 0;
    Q_EMIT changed();
}

void MainController::onShown()
{
    // Coming back from the tray is a show too. Once the step is done or its timer is running,
    // further shows change nothing, so the lines are not loaded again.
    if (m_firstShowDone || m_mainshow.isActive())
        return;
    m_firstshow = true;
    m_mainshow.start();
}

void MainController::loadLinesWithSavedChoice()
{
    // Used by the first show and by a refresh of the list, so both start from the area and line in
    // the settings. The catalogue must already hold the new list, because load() is given that
    // one.
    const Settings::LineChoice saved = m_settings.loadLineChoice();
    m_lines.load(catalogue().lineList(), saved.area, saved.line);
}

void MainController::runFirstShowStep()
{
    // The method is public and may run without the timer: stopping it prevents a second run, and
    // the flag check makes a call without a preceding onShown() do nothing.
    m_mainshow.stop();
    if (!m_firstshow)
        return;
    const Session &s = m_app.session;
    m_lines.setLanguage(s.langmode, m_app.title());

    loadLinesWithSavedChoice();
    catalogue().chooseSideBarItem(catalogue().currentSideBarItem());

    // The second value is derived from the first, so the order matters.
    m_authchain1 = deriveAuthchain1(s.usertoken, s.passtoken, m_app.profile());
    m_authchain2 = deriveAuthchain2(m_authchain1, m_app.profile());
    catalogue().updateLinelabel();

    // The computer's own DNS servers, recorded before anything is written, and the preset list a
    // connection applies.
    const Settings::DnsPreset preset = m_settings.loadDnsPreset();
    m_network.dns().firstShow(preset.selectdnsindex, preset.selectdnsvalue);
    // Both addresses are empty until this step. The window skips empty ones, so its pages start
    // loading with the changed() below.
    m_web1Url = QStringLiteral("http://%1/kelvoclient/maintop.htm").arg(s.accounthost);
    m_web2Url = QStringLiteral("http://%1/kelvoclient/news.htm").arg(s.accounthost);

    m_firstshow = false;
    m_firstShowDone = true;
    Q_EMIT changed();
}

void MainController::refreshLineList()
{
    // No value means the fetch failed: the user is told and the list already loaded stays in use.
    const std::optional<LineList> list = m_service.fetchLineList(m_app.session, m_app.session.loginuser, true);
    QCoreApplication::processEvents();
    if (!list) {
        m_app.inform(u"Unable to update the server list, please try again later"_qs, u"无法更新服务器列表，请稍后再试"_qs);
        return;
    }
    catalogue().setLineList(*list);
    loadLinesWithSavedChoice();
    catalogue().showSelectedArea();
}

void MainController::copyLineName()
{
    m_app.platform().desktop->setClipboardText(catalogue().currentLine());
}

void MainController::openShop()
{
    openWebPage(m_app, m_app.profile().shopUrl);
}

void MainController::exitFromTray()
{
    // The disconnect comes before the close request because closing leads to mayClose(), which
    // asks the user only while connected() still holds.
    if (connected())
        requestDisconnect();
    Q_EMIT closeRequested();
}

void MainController::showAbout()
{
    m_app.inform(Version::englishName, Version::chineseName);
}

void MainController::requestConnect()
{
    // The line of IPAddrTxt in the area of AreaTxt2, as the catalogue holds it.
    const QString lineName = catalogue().currentLine();
    // A local copy of the catalogue's entry, so the pointer passed below is valid only during this
    // call. With no current line a null pointer is passed instead.
    const LineEntry entry = catalogue().currentEntry();
    m_connection.connectLine(
        ConnectionTarget::fromEntry(lineName, lineName.isEmpty() ? nullptr : &entry, m_protocol, m_encrypt128));
}

void MainController::requestDisconnect()
{
    m_connection.disconnectLine();
}

bool MainController::mayClose()
{
    // The question is put only while connected; otherwise the first operand already permits the
    // close.
    return !connected() ||
           m_app.messages().show({Message::Kind::Question, m_app.title(),
                                  m_app.text(u"Network is connected, are you sure you want to close it?"_qs,
                                             u"VPN正在连接,关闭将断开VPN连接,您确定要关闭吗"_qs)});
}

void MainController::remindOfUpdate()
{
    Session &s = m_app.session;
    // The counter rises at each tick, whether or not a balloon was shown. Starting from 0, the
    // ticks that find 0 and 1 may remind the user, and the one that finds 2 stops the timer.
    if (s.updatenotices > 1) {
        m_vercheck.stop();
        return;
    }
    if (s.latestversion == QLatin1String(newerVersion))
        Q_EMIT balloon(m_app.text(u"Update Info"_qs, u"更新提示"_qs),
                       m_app.text(u"There have been updated version, the old version may not be available, we "
                                  u"strongly recommend that you download the latest version"_qs,
                                  u"已经有更新版本，强烈建议您下载最新版本"_qs));
    ++s.updatenotices;
}

void MainController::startOrPauseBatchTest()
{
    batchTest().startOrPause(catalogue().currentLine());
}

void MainController::runSingleTest()
{
    singleTest().run();
}

void MainController::forceL2tpSettings()
{
    m_connection.forceL2tpSettings();
}
