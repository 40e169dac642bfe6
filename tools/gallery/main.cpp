// kelvo-gallery: shows each window of the program against a running service simulator, in every
// language, and saves what a user would see as PNG files. Usage:
//   kelvo-gallery --profile CLIENT_PROFILE --out DIR [--sim-world FILE]
// The world (the simulator's own, with the servers' exits) makes the IP change a verified one.
#include "account/AccountService.h"
#include "account/LoginFlow.h"
#include "account/PasswordChangeFlow.h"
#include "account/UpdatePrompt.h"
#include "account/ui/LoginWindow.h"
#include "account/ui/PasswordWindow.h"
#include "account/ui/ServicePages.h"
#include "account/ui/UpdateWindow.h"
#include "app/EngineAssembly.h"
#include "connection/ConnectionEngine.h"
#include "connection/ConnectionTexts.h"
#include "connection/IpChanger.h"
#include "core/TextChoice.h"
#include "core/Wait.h"
#include "lines/ui/LineTableView.h"
#include "mainwindow/MainController.h"
#include "mainwindow/ui/MainWindow.h"
#include "service/ServiceProfile.h"
#include "settings/AdvancedSettings.h"
#include "settings/ui/SettingsWindow.h"
#include "views/MessageBoxPresenter.h"
#include "views/Theme.h"
#include "views/WindowLook.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The window as the desktop frames it: a caption bar with the icon and the title over the
// client area, so the caption text can be judged too.
bool save(QWidget *window, const QString &path)
{
    Wait::responsive(150);
    const QPixmap client = window->grab();
    const int bar = 28;
    QPixmap framed(client.width() + 2, client.height() + bar + 1);
    framed.fill(QColor(0x2b, 0x79, 0xc9));
    QPainter p(&framed);
    p.drawPixmap(8, (bar - 16) / 2, WindowLook::appIcon().pixmap(16, 16));
    QFont font = WindowLook::baseFont();
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(30, 0, framed.width() - 90, bar), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    p.drawText(QRect(framed.width() - 30, 0, 24, bar), Qt::AlignCenter, QStringLiteral("✕"));
    p.drawPixmap(1, bar, client);
    p.end();
    const bool ok = framed.save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

bool shoot(const ServiceProfile &profile, const QString &world, int item, const QString &outDir)
{
    static const char *const names[] = {"zh", "en", "tw"};
    const QString suffix = QLatin1String(names[item]);
    QTemporaryDir state;
    MessageBoxPresenter::scriptAnswers();
    MessageBoxPresenter messages;
    ProgramOptions options;
    options.profile = profile;
    options.platform = {PlatformKind::Sim, state.path(), world};
    EngineAssembly engine({options, &messages, nullptr, nullptr});
    engine.settings().setText(Settings::Text::savelang, QString::number(item));
    AppContext &app = engine.app();
    AccountService *service = &engine.service();
    const WebPane::Fetch fetch = servicePages(*service);
    MainController controller(app, *service, engine.settings(), engine.lines(), engine.connection(), engine.network());
    MainWindow main(controller, *service, fetch);
    bool ok = true;

    controller.createWithLogin([&](LoginFlow &flow) {
        LoginWindow login(flow, fetch);
        flow.setUser(QStringLiteral("demo"));
        flow.setPassword(QStringLiteral("demo123"));
        flow.setChkpass(true);
        Q_EMIT flow.changed();
        login.show();
        auto *banner = login.findChild<WebPane *>(QStringLiteral("wb1"));
        Wait::forSignal(banner, &WebPane::loaded, 3000);
        ok &= save(&login, QStringLiteral("%1/login-%2.png").arg(outDir, suffix));
        UpdatePrompt prompt(app);
        UpdateWindow update(prompt);
        update.show();
        ok &= save(&update, QStringLiteral("%1/update-%2.png").arg(outDir, suffix));
        update.close();
        flow.logIn();
    });
    if (!app.session.loggedin) {
        std::fprintf(stderr, "kelvo-gallery: the demo login failed\n");
        return false;
    }
    main.show();
    Wait::until([&] { return controller.firstShowDone(); }, 5000);
    Wait::responsive(300);
    // A measured table: some delays in every band and one failed ping (drawn in the first band).
    LineTableModel &table = controller.table();
    const QString failed = textFor(app.session.langmode, QStringLiteral("Unknown"), QStringLiteral("禁ping"));
    const QStringList delays = {QStringLiteral("35"),  QStringLiteral("212"), QStringLiteral("268"), failed,
                                QStringLiteral("120"), QStringLiteral("330")};
    for (int i = 0; i < table.rowCount() && i < delays.size(); ++i)
        table.row(i)->setDelay(delays[i]);
    table.sortRows();
    auto *view = main.findChild<LineTableView *>(QStringLiteral("vt1"));
    view->setCurrentIndex(table.index(1, 0));
    controller.catalogue().chooseRow(1);
    ok &= save(&main, QStringLiteral("%1/main-%2.png").arg(outDir, suffix));

    // Connected to the selected line (the simulated dialer), with the current IP and a traffic
    // line; then disconnected by the user.
    controller.requestConnect();
    const bool up = Wait::until(
        [&] {
            return controller.connected() && !controller.datalabel().isEmpty() && !controller.localiplabel().isEmpty();
        },
        15000);
    if (!up)
        std::fprintf(stderr, "kelvo-gallery: the connection did not come up with traffic and IP\n");
    ok &= up && save(&main, QStringLiteral("%1/main-connected-%2.png").arg(outDir, suffix));
    // A one-key IP change to the next line: the demo world's servers have exits of their own, so
    // the status bar shows the verified change (old → new).
    engine.settings().setFlag(Settings::Flag::shortcutkeycheck, true);
    engine.newAdvancedSettings(false)->load();
    bool changeEnded = false;
    QObject::connect(&engine.ipChanger(), &IpChanger::changeEnded, &main, [&] { changeEnded = true; });
    const bool changing = up && engine.ipChanger().oneKeyChange().done;
    const bool changed = changing && Wait::until([&] { return changeEnded && controller.connected(); }, 45000);
    if (!changed)
        std::fprintf(stderr, "kelvo-gallery: the IP change did not end connected\n");
    ok &= changed && save(&main, QStringLiteral("%1/main-ipchanged-%2.png").arg(outDir, suffix));
    controller.requestDisconnect();
    ok &= save(&main, QStringLiteral("%1/main-disconnected-%2.png").arg(outDir, suffix));
    // A failed dial with the system's cause on a second line: the status label cuts it visibly,
    // the status bar shows it whole, wrapped.
    engine.connection().showStatus(ConnectionTexts::dialError(app.session.langmode, 633) +
                                   QStringLiteral("\npppd ended with status 1: Couldn't open the /dev/ppp device: No "
                                                  "such file or directory (modprobe ppp_generic)"));
    ok &= save(&main, QStringLiteral("%1/main-failed-%2.png").arg(outDir, suffix));

    PasswordChangeFlow flow(app, *service);
    PasswordWindow password(flow, &main);
    password.findChild<QLineEdit *>(QStringLiteral("UserID"))->setText(QStringLiteral("demo"));
    password.show();
    ok &= save(&password, QStringLiteral("%1/password-%2.png").arg(outDir, suffix));
    password.close();

    const std::unique_ptr<AdvancedSettings> form = engine.newAdvancedSettings();
    form->load();
    SettingsWindow settings(*form, false, &main);
    settings.show();
    ok &= save(&settings, QStringLiteral("%1/settings-%2.png").arg(outDir, suffix));
    settings.close();
    main.hide();
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication qapp(argc, argv);
    QString profilePath;
    QString outDir = QStringLiteral("screenshots");
    QString world;
    const QStringList args = qapp.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--profile"))
            profilePath = args[++i];
        else if (args[i] == QLatin1String("--out"))
            outDir = args[++i];
        else if (args[i] == QLatin1String("--sim-world"))
            world = args[++i];
    }
    QString error;
    const auto profile = ServiceProfile::fromFile(profilePath, &error);
    if (!profile) {
        std::fprintf(stderr, "kelvo-gallery: %s\n", qPrintable(error));
        return 2;
    }
    QDir().mkpath(outDir);
    applyTheme(qapp);
    QApplication::setFont(WindowLook::baseFont());
    bool ok = true;
    for (int item = 0; item < 3; ++item)
        ok &= shoot(*profile, world, item, outDir);
    return ok ? 0 : 1;
}
