#include "app/gui/StartupWarmUp.h"

#include "views/Theme.h"

#include <fontconfig/fontconfig.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QFontDatabase>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcStartup, "kelvo.startup", QtWarningMsg)
}

StartupWarmUp::StartupWarmUp()
    : m_thread([this, application = m_application.get_future()]() mutable {
        // The lowest priority: the system may start this thread on the main thread's processor,
        // where it would otherwise take turns with the start it is meant to shorten until the
        // other processor takes it over. On Linux the nice value belongs to the thread.
        if (setpriority(PRIO_PROCESS, gettid(), 19) != 0)
            qCDebug(lcStartup, "the warm-up thread keeps its priority");
        // A failure here is Qt's to meet and report again when it sets fontconfig up itself.
        if (!FcInit())
            qCDebug(lcStartup, "fontconfig could not read its configuration");
        m_fonts.set_value();
        if (!application.get())
            return;
        // Qt's font database lists the system's fonts the first time any font is looked up; its
        // functions are safe on any thread.
        QFontDatabase::families();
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
