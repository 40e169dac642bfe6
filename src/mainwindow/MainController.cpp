#include "mainwindow/MainController.h"

#include "account/AccountService.h"
#include "account/LoginFlow.h"
#include "core/AppContext.h"
#include "core/Helpers.h"
#include "core/Intervals.h"
#include "core/MessagePresenter.h"
#include "core/TextChoice.h"
#include "lines/SavedLineChoice.h"
#include "mainwindow/MainCaptions.h"
#include "platform/Platform.h"
#include "service/Discovery.h"
#include "service/ServiceProfile.h"

#include <QCoreApplication>

MainController::MainController(AppContext &app, AccountService &service, const LoginSettings &loginSettings,
                               QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_service(service)
    , m_loginSettings(loginSettings)
    , m_catalogue(app.profile(), m_table, app.messages())
    , m_batch(m_table, app.platform().pinger.get())
    , m_single(m_catalogue, app.profile(), app.platform().pinger.get(), app.messages())
{
    m_mainshow.setObjectName(QStringLiteral("mainshow"));
    m_mainshow.setSingleShot(true);
    m_mainshow.setInterval(Intervals::scaled(Intervals::mainshow));
    connect(&m_mainshow, &QTimer::timeout, this, &MainController::mainshowTimer);
    m_vercheck.setObjectName(QStringLiteral("vercheck"));
    m_vercheck.setInterval(Intervals::scaled(Intervals::vercheck));
    connect(&m_vercheck, &QTimer::timeout, this, &MainController::vercheckTimer);

    connect(&app, &AppContext::languageApplied, this, &MainController::onLanguageApplied);
    connect(&m_catalogue, &LineCatalogue::changed, this, &MainController::changed);
    m_catalogue.setApplicationTitle(app.title());
    m_single.setApplicationTitle(app.title());
    // While the batch test runs, the fills of the catalogue are refused.
    connect(&m_batch, &BatchSpeedTest::speedtestingChanged, this, [this](bool running) {
        m_catalogue.setSpeedtesting(running);
    });
    connect(&m_batch, &BatchSpeedTest::captionChanged, this, &MainController::changed);
    connect(&m_batch, &BatchSpeedTest::focusLineCombo, this, &MainController::focusLineCombo);
    connect(&m_single, &SingleSpeedTest::focusLineCombo, this, &MainController::focusLineCombo);
    connect(&m_single, &SingleSpeedTest::changed, this, &MainController::changed);
}

Captions MainController::captions() const
{
    Captions c = captionsFor(mainCaptionTable(), m_app.session.langmode);
    c.insert(u"window"_qs, m_app.title());
    if (m_batch.speedtesting())
        c.insert(u"btn_speed"_qs, m_batch.btnSpeedCaption());
    return c;
}

void MainController::onLanguageApplied()
{
    const int mode = m_app.session.langmode;
    m_table.setLangmode(mode);
    m_catalogue.setLangmode(mode);
    m_catalogue.setApplicationTitle(m_app.title());
    m_batch.setLangmode(mode);
    m_single.setLangmode(mode);
    m_single.setApplicationTitle(m_app.title());
    m_statuslabel = m_app.text(u"Disconnected"_qs, u"未连接"_qs);
    Q_EMIT changed();
}

bool MainController::FormCreate(const std::function<void(LoginFlow &)> &showLogin)
{
    {
        LoginFlow login(m_app, m_service, m_loginSettings);
        connect(&login, &LoginFlow::loggedIn, this, &MainController::onLoggedIn);
        connect(&login, &LoginFlow::updateAnnounced, &m_vercheck, qOverload<>(&QTimer::start));
        login.FormCreate();
        showLogin(login);
    }
    if (!m_app.session.loggedin) {
        Q_EMIT closeRequested();
        return false;
    }
    m_trayEnabled = true;
    m_trayHint = m_app.title();
    Q_EMIT changed();
    return true;
}

void MainController::onLoggedIn()
{
    const Session &s = m_app.session;
    if (s.accountinfo == QLatin1String("expire"))
        m_userlabel = u"用户名："_qs + s.loginuser + u"  已过期"_qs;
    else
        m_userlabel = composeText(s.langmode, {TextPiece::fixed(u"UserName："_qs, u"用户名："_qs),
                                               TextPiece::data(s.loginuser + u"  "_qs + s.accountinfo)});
    m_statuslabel = m_app.text(u"Disconnected"_qs, u"未连接"_qs);
    m_routetype = 0;
    Q_EMIT changed();
}

void MainController::FormShow()
{
    if (m_firstShowDone || m_mainshow.isActive())
        return;
    m_firstshow = true;
    m_mainshow.start();
}

void MainController::loadareasFromStore()
{
    const SavedLineChoice saved = SavedLineChoice::read(m_app.platform().registry.get());
    m_catalogue.setLineList(m_app.linelist);
    m_catalogue.loadareas(saved.area, saved.line);
}

void MainController::mainshowTimer()
{
    m_mainshow.stop();
    if (!m_firstshow)
        return;
    const Session &s = m_app.session;
    m_catalogue.setLangmode(s.langmode);
    m_catalogue.setApplicationTitle(m_app.title());
    m_table.setLangmode(s.langmode);

    loadareasFromStore();
    m_catalogue.sbItemClick(m_catalogue.currentSideBarItem());

    m_authchain1 = md5hex(s.usertoken + s.passtoken + m_app.profile().chainWord1);
    m_authchain2 = md5hex(m_authchain1 + m_app.profile().chainWord2);
    m_catalogue.updateLinelabel();

    // The DNS snapshot of the first show belongs to the DNS configuration and hooks in here.
    m_web1Url = QStringLiteral("http://%1/kelvoclient/maintop.htm").arg(s.accounthost);
    m_web2Url = QStringLiteral("http://%1/kelvoclient/news.htm").arg(s.accounthost);

    m_firstshow = false;
    m_firstShowDone = true;
    Q_EMIT changed();
}

void MainController::N14Click()
{
    const std::optional<CatalogueData> list = m_service.fetchLineList(m_app.session, m_app.session.loginuser, true);
    QCoreApplication::processEvents();
    if (!list) {
        m_app.inform(u"Unable to update the server list, please try again later"_qs, u"无法更新服务器列表，请稍后再试"_qs);
        return;
    }
    m_app.linelist = *list;
    loadareasFromStore();
    m_catalogue.AreaTxt2Change();
}

void MainController::N19Click()
{
    if (Desktop *desktop = m_app.platform().desktop.get())
        desktop->setClipboardText(m_catalogue.currentLine());
}

void MainController::N3Click()
{
    if (Desktop *desktop = m_app.platform().desktop.get())
        desktop->openUrl(m_app.profile().shopUrl);
}

void MainController::N7Click()
{
    if (m_connected)
        btn_disconnClick();
    Q_EMIT closeRequested();
}

void MainController::N8Click()
{
    m_app.inform(u"Kelvo Network Client v2020.4"_qs, u"凯沃加速器官方版 v2020.4"_qs);
}

void MainController::btn_connClick()
{
    Q_EMIT connectRequested();
}

void MainController::btn_disconnClick()
{
    Q_EMIT disconnectRequested();
}

void MainController::saveLineChoice()
{
    if (!m_app.session.loggedin)
        return;
    SavedLineChoice{QString::number(m_catalogue.areaIndex()), QString::number(m_catalogue.lineIndex())}.write(
        m_app.platform().registry.get());
}

bool MainController::FormCloseQuery()
{
    if (m_connected &&
        !m_app.messages().show({Message::Kind::Question, m_app.title(),
                                m_app.text(u"Network is connected, are you sure you want to close it?"_qs,
                                           u"VPN正在连接,关闭将断开VPN连接,您确定要关闭吗"_qs)}))
        return false;
    saveLineChoice();
    m_batch.shutdown();
    return true;
}

void MainController::vercheckTimer()
{
    Session &s = m_app.session;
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

void MainController::btn_speedClick()
{
    m_batch.btn_speedClick(m_catalogue.currentLine());
}

void MainController::cesuClick()
{
    m_single.run();
}
