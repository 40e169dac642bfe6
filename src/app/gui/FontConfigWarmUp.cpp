#include "app/gui/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcStartup, "kelvo.startup", QtWarningMsg)
}

FontConfigWarmUp::FontConfigWarmUp()
    : m_thread([] {
        // A failure here is Qt's to meet and report again when it sets fontconfig up itself.
        if (!FcInit())
            qCDebug(lcStartup, "fontconfig could not read its configuration");
    })
{
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    wait();
}

void FontConfigWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
