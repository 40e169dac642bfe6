#include "connection/DropWatch.h"

#include "connection/ConnectionFormats.h"
#include "connection/ConnectionSettings.h"
#include "core/Intervals.h"

DropWatch::DropWatch(std::function<bool()> up, std::function<bool()> preparing, QObject *parent)
    : QObject(parent)
    , m_up(std::move(up))
    , m_preparing(std::move(preparing))
{
    m_autodialstatus.setInterval(Intervals::scaled(Intervals::autodialstatusFirst));
    connect(&m_autodialstatus, &QTimer::timeout, this, &DropWatch::autodialstatusTimer);
}

void DropWatch::start()
{
    if (!m_autodialstatus.isActive())
        m_autodialstatus.start();
}

void DropWatch::stop()
{
    m_autodialstatus.stop();
}

void DropWatch::lookNow()
{
    if (m_autodialstatus.isActive())
        autodialstatusTimer();
}

void DropWatch::autodialstatusTimer()
{
    // A connect in progress (preparing or dialling) is not a dropped tunnel: the watch looks again
    // at its next tick.
    if (m_preparing() || m_up())
        return;
    Q_EMIT tunnelGone();
}

void DropWatch::afterDrop(const ConnectionSettings &settings, const std::function<void()> &redial)
{
    if (settings.redialcheck) {
        redial();
        ++m_redialcount;
        // The redial interval holds from now on, for later connections too.
        if (const auto interval = ConnectionFormats::secondsInterval(settings.redialtime, 1))
            m_autodialstatus.setInterval(*interval);
    }
    if (m_redialcount >= 200)
        m_autodialstatus.stop();
}
