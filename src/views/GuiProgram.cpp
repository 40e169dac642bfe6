#include "views/GuiProgram.h"

#include "account/AccountService.h"
#include "account/LoginFlow.h"
#include "account/LoginSettings.h"
#include "account/PasswordChangeFlow.h"
#include "account/UpdatePrompt.h"
#include "account/ui/LoginWindow.h"
#include "account/ui/UpdateWindow.h"
#include "core/AppContext.h"
#include "mainwindow/MainController.h"
#include "mainwindow/ui/MainWindow.h"
#include "platform/factory/PlatformFactory.h"
#include "views/GuiDesktop.h"
#include "views/MessageBoxPresenter.h"
#include "views/Theme.h"
#include "views/WindowLook.h"

#include <QApplication>

int runGuiProgram(QApplication &app, const ServiceProfile &profile, const PlatformOptions &options)
{
    applyTheme(app);
    QApplication::setFont(WindowLook::baseFont());
    QApplication::setWindowIcon(WindowLook::appIcon());

    std::unique_ptr<Platform> platform = createPlatform(options);
    // The program's own desktop: the default browser and the real clipboard.
    platform->desktop = std::make_unique<GuiDesktop>();
    MessageBoxPresenter messages;
    AppContext context(profile, *platform, messages);
    const std::unique_ptr<AccountService> service = createAccountService(context);
    const WebPane::Fetch fetch = [&service](const QString &address) { return service->fetchPage(address); };
    const LoginSettings settings(platform->registry.get(), platform->secrets.get());

    MainController controller(context, *service, settings);
    MainWindow window(controller, *service, fetch);
    const bool loggedIn = controller.FormCreate([&](LoginFlow &flow) {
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
    LoginFlow hiddenLogin(context, *service, settings);
    hiddenLogin.FormCreate();
    PasswordChangeFlow hiddenPassword(context, *service);
    UpdatePrompt hiddenUpdate(context);

    // The program ends when the main window closes, not when the last visible window does: the
    // main window may sit in the tray while a message box closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &MainWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    app.exec();
    return 0;
}
