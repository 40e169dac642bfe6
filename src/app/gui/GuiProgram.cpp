#include "app/gui/GuiProgram.h"

#include "account/AccountService.h"
#include "account/LoginFlow.h"
#include "account/PasswordChangeFlow.h"
#include "account/UpdatePrompt.h"
#include "account/ui/LoginWindow.h"
#include "account/ui/UpdateWindow.h"
#include "app/EngineAssembly.h"
#include "app/gui/GuiDesktop.h"
#include "mainwindow/MainController.h"
#include "mainwindow/ui/MainWindow.h"
#include "netconfig/NetworkConfig.h"
#include "settings/AdvancedSettings.h"
#include "settings/ui/SettingsWindow.h"
#include "views/MessageBoxPresenter.h"
#include "views/QtTranslations.h"
#include "views/Theme.h"
#include "views/WindowLook.h"

#include <QApplication>

int runGuiProgram(QApplication &app, const ProgramOptions &options)
{
    applyTheme(app);
    QApplication::setFont(WindowLook::baseFont());
    QApplication::setWindowIcon(WindowLook::appIcon());

    MessageBoxPresenter messages;
    EngineSetup setup{options, &messages, std::make_unique<GuiDesktop>(), nullptr};
    EngineAssembly engine(std::move(setup));
    // Before anything else: whatever network change a crashed run left behind is put back.
    engine.network();
    // Qt's own dialog buttons speak the interface language too.
    QtTranslations qtTexts(engine.app());
    AccountService &service = engine.service();
    const WebPane::Fetch fetch = WebPane::fetchThrough(service);

    MainController controller(engine.app(), service, engine.settings(), engine.lines());
    MainWindow window(controller, service, fetch);
    const bool loggedIn = controller.createWithLogin([&](LoginFlow &flow) {
        flow.setUpdatePromptHandler([](UpdatePrompt &prompt) {
            UpdateWindow prompter(prompt);
            prompter.exec();
        });
        LoginWindow login(flow, fetch);
        login.exec();
    });
    if (!loggedIn)
        return 0;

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

    // The settings command: a new instance, loaded again, shown modally, destroyed when closed.
    QObject::connect(&controller, &MainController::settingsRequested, &window, [&] {
        const std::unique_ptr<AdvancedSettings> form = engine.newAdvancedSettings();
        form->load();
        SettingsWindow settingsWindow(*form, controller.connected(), &window);
        settingsWindow.exec();
    });

    // The program ends when the main window closes, not when the last visible window does: the
    // main window may sit in the tray while a message box closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    app.exec();
    return 0;
}
