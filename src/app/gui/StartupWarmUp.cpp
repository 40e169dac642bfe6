#include "app/gui/StartupWarmUp.h"

#include "views/Theme.h"

#include <fontconfig/fontconfig.h>

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcStartup, "kelvo.startup", QtWarningMsg)
}

StartupWarmUp::StartupWarmUp()
    : m_thread([this, application = m_application.get_future()]() mutable {
        // A failure here is Qt's to meet and report again when it sets fontconfig up itself.
        if (!FcInit())
            qCDebug(lcStartup, "fontconfig could not read its configuration");
        m_fonts.set_value();
        if (application.get())
            warmUpThemeImages();
    })
{
}

StartupWarmUp::~StartupWarmUp()
{
    wait();
}

void StartupWarmUp::applicationStarted()
{
    tellApplication(true);
}

void StartupWarmUp::waitForFonts()
{
    m_fontsReady.wait();
}

void StartupWarmUp::wait()
{
    // Without the application the images are left alone.
    tellApplication(false);
    if (m_thread.joinable())
        m_thread.join();
}

void StartupWarmUp::tellApplication(bool started)
{
    if (m_told)
        return;
    m_told = true;
    m_application.set_value(started);
}
