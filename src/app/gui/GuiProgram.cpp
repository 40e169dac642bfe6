#include "app/gui/GuiProgram.h"

#include "account/AccountService.h"
#include "account/LoginFlow.h"
#include "account/PasswordChangeFlow.h"
#include "account/UpdatePrompt.h"
#include "account/ui/LoginWindow.h"
#include "account/ui/ServicePages.h"
#include "account/ui/UpdateWindow.h"
#include "app/ConnectionControl.h"
#include "app/EngineAssembly.h"
#include "app/ShutdownSequence.h"
#include "app/TerminationSignals.h"
#include "app/gui/GuiDesktop.h"
#include "app/gui/StartupWarmUp.h"
#include "connection/LinePanelChangeLines.h"
#include "control/ControlServer.h"
#include "control/ControlSocketPath.h"
#include "control/SingleInstance.h"
#include "core/Wait.h"
#include "mainwindow/MainController.h"
#include "mainwindow/ui/MainWindow.h"
#include "netconfig/NetworkConfig.h"
#include "platform/HotKeys.h"
#include "platform/x11/DesktopHotKeys.h"
#include "settings/AdvancedSettings.h"
#include "settings/ui/SettingsWindow.h"
#include "views/MessageBoxPresenter.h"
#include "views/QtTranslations.h"
#include "views/Theme.h"
#include "views/WindowLook.h"

#include <QApplication>

#include <cstdio>

int runGuiProgram(QApplication &app, const ProgramOptions &options, StartupWarmUp *warmUp)
{
    // A run starts without the quit that ended an earlier one in this process (a test's runs).
    Wait::forgetQuitRequest();
    applyTheme(app);
    QApplication::setFont(WindowLook::baseFont());

    // One client per user: a second start brings the running one's window forward and ends.
    const QString socketPath = controlSocketPath(options.platform);
    if (SingleInstance::showRunning(socketPath))
        return 0;

    MessageBoxPresenter messages;
    EngineSetup setup{options, &messages, std::make_unique<GuiDesktop>(), nullptr};
    EngineAssembly engine(std::move(setup));
    // The desktop's hot key (an X11 key grab) needs the application, which exists now. The
    // simulated platform keeps its recorded hot key, which its control interface reaches.
    if (!engine.platform().simulation())
        engine.platform().hotKeys = createDesktopHotKeys();
    // Before anything else: whatever network change a crashed run left behind is put back.
    engine.network();
    // Qt's own dialog buttons speak the interface language too; their texts are read once the
    // login window has painted (or before, should a standard button show first).
    QtTranslations qtTexts(engine.app(), QtTranslations::Start::Deferred);
    AccountService &service = engine.service();
    const WebPane::Fetch fetch = servicePages(service);

    MainController controller(engine.app(), service, engine.settings(), engine.lines(), engine.connection(),
                              engine.network());
    // The main window (with its menus, tray icon and speed-test window) is built once the login
    // has ended: built earlier it would only hold memory at the login window (some 6 MB of Qt's
    // widget pages and heap), and building it takes about 10 ms.
    // The program icon (five images to decode) waits for that moment too: the window system takes
    // it for a window that is already up.
    std::unique_ptr<MainWindow> window;
    const auto buildMainWindow = [&] {
        if (window)
            return;
        qtTexts.load();
        QApplication::setWindowIcon(WindowLook::appIcon());
        window = std::make_unique<MainWindow>(controller, service, fetch);
    };
    // The IP change dials the next lines with the window's protocol choice.
    QObject::connect(&controller, &MainController::changed, &controller, [&engine, &controller] {
        engine.ipChangeLines().setProtocol(controller.protocol(), controller.encrypt128());
    });

    // SIGTERM, SIGINT and SIGHUP (a session logout) end the run like the window's close, without
    // the question; every event loop ends, the login's too.
    bool terminating = false;
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app, [&terminating] {
        terminating = true;
        QCoreApplication::exit(0);
    });

    // The control channel: kelvo-cli status / disconnect, and a second start's "show".
    ConnectionControl control(engine);
    control.setShowWindow([&window, &engine] {
        QWidget *front = QApplication::activeModalWidget();
        if (!front)
            front = window.get();
        if (!front || (front == window.get() && !engine.session().loggedin))
            return; // the login window is not up yet
        front->showNormal();
        front->raise();
        front->activateWindow();
    });
    ControlServer server(control);
    QString listenError;
    switch (server.listen(socketPath, &listenError)) {
    case ControlServer::Listen::Listening:
        break;
    case ControlServer::Listen::AlreadyRunning: // started at the same moment as another
        SingleInstance::showRunning(socketPath);
        return 0;
    case ControlServer::Listen::Failed:
        // Without the guard a second client could start beside this one and both would change the
        // network: this one does not run.
        std::fprintf(stderr, "kelvo: cannot make sure that only one client runs: %s\n", qPrintable(listenError));
        engine.app().warn(QStringLiteral("Kelvo cannot make sure that it runs only once, so it does not start: %1")
                              .arg(listenError),
                          QStringLiteral("Kelvo 无法确保只有一个客户端在运行，因此不启动：%1").arg(listenError));
        return 1;
    }
    const auto shutDown = [&] {
        server.close();
        ShutdownSequence::run(engine, [&window] {
            if (window)
                window->removeTrayIcon();
        });
        return 0;
    };

    const bool loggedIn = controller.createWithLogin([&](LoginFlow &flow) {
        flow.setUpdatePromptHandler([](UpdatePrompt &prompt) {
            UpdateWindow prompter(prompt);
            prompter.exec();
        });
        // The window builds what measures no text while the fonts are still being set up.
        LoginWindow login(flow, fetch, nullptr, [warmUp] {
            if (warmUp)
                warmUp->waitForFonts();
        });
        login.exec();
    });
    if (!loggedIn || terminating)
        return shutDown();
    buildMainWindow();

    // The hidden instances the entry creates after the main window. The second login instance
    // only repeats its creation (the remembered language is applied again); the password window
    // and the update prompt have nothing to do until they are opened.
    LoginFlow hiddenLogin(engine.app(), service, engine.settings());
    hiddenLogin.loadRemembered();
    PasswordChangeFlow hiddenPassword(engine.app(), service);
    UpdatePrompt hiddenUpdate(engine.app());
    // The hidden settings instance loads the options into the session and registers the hot key.
    const std::unique_ptr<AdvancedSettings> hiddenSettings = engine.newAdvancedSettings();
    hiddenSettings->load();
    // kelvo-cli settings may change the options while the window runs.
    engine.followSettingsStore();

    // The settings command: a new instance, loaded again, shown modally, destroyed when closed.
    QObject::connect(&controller, &MainController::settingsRequested, window.get(), [&] {
        const std::unique_ptr<AdvancedSettings> form = engine.newAdvancedSettings();
        form->load();
        // What OK puts into the session holds for the next connect, redial and IP change of this
        // run, saved or not.
        SettingsWindow settingsWindow(*form, controller.connected(), window.get());
        settingsWindow.exec();
    });

    // The program ends when the main window closes, not when the last visible window does: the
    // main window may sit in the tray while a message box closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(window.get(), &MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window->show();
    app.exec();
    return shutDown();
}
