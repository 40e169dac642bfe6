/*
 * Asks the supplied function for the traffic line on each tick and passes it on by signal; an
 * empty line emits nothing, so receivers keep the text they had.
 */
#include "connection/TrafficDisplay.h"

#include "core/Intervals.h"

TrafficDisplay::TrafficDisplay(std::function<QString()> line, QObject *parent)
    : QObject(parent)
    , m_line(std::move(line))
{
    m_rast12.setInterval(Intervals::scaled(Intervals::rast12));
    connect(&m_rast12, &QTimer::timeout, this, [this] {
        const QString text = m_line();
        if (!text.isEmpty())
            Q_EMIT refreshed(text);
    });
}

void TrafficDisplay::start()
{
    m_rast12.start();
}

void TrafficDisplay::keepRunning()
{
    if (!m_rast12.isActive())
        m_rast12.start();
}

void TrafficDisplay::stop()
{
    m_rast12.stop();
}
