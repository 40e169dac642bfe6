#include "app/gui/StartupWarmUp.h"

#include "views/Theme.h"

#include <fontconfig/fontconfig.h>
#include <sched.h>

#include <QFontDatabase>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcStartup, "kelvo.startup", QtWarningMsg)

// The system often starts a new thread on the processor of the thread that made it, and the two
// then take turns until another processor takes one over: some milliseconds of the start lost.
// Keeping this thread off the main thread's processor while it reads the font configuration
// avoids that; a lower priority would too, but then a busy machine could keep the fonts, which
// the main thread waits for, from it for long (its priority could not be raised again).
class AwayFromProcessor
{
public:
    explicit AwayFromProcessor(int processor)
    {
        if (processor < 0 || sched_getaffinity(0, sizeof m_allowed, &m_allowed) != 0 ||
            !CPU_ISSET(processor, &m_allowed) || CPU_COUNT(&m_allowed) < 2)
            return;
        cpu_set_t others = m_allowed;
        CPU_CLR(processor, &others);
        m_moved = sched_setaffinity(0, sizeof others, &others) == 0;
        if (!m_moved)
            qCDebug(lcStartup, "the warm-up thread stays where the system put it");
    }
    ~AwayFromProcessor()
    {
        if (m_moved && sched_setaffinity(0, sizeof m_allowed, &m_allowed) != 0)
            qCDebug(lcStartup, "the warm-up thread keeps to the other processors");
    }
    AwayFromProcessor(const AwayFromProcessor &) = delete;
    AwayFromProcessor &operator=(const AwayFromProcessor &) = delete;

private:
    cpu_set_t m_allowed{};
    bool m_moved = false;
};

} // namespace

StartupWarmUp::StartupWarmUp()
    : m_thread([this, application = m_application.get_future(), mainProcessor = sched_getcpu()]() mutable {
        {
            const AwayFromProcessor away(mainProcessor);
            // A failure here is Qt's to meet and report again when it sets fontconfig up itself.
            if (!FcInit())
                qCDebug(lcStartup, "fontconfig could not read its configuration");
        }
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
