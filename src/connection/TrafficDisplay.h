#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// The traffic line (`rast12`): every four seconds while the tunnel is up, the kilobytes sent and
// received and the online time, handed to the engine for the data label and the second status
// panel. While dialling the timer runs but shows nothing.
class TrafficDisplay : public QObject
{
    Q_OBJECT
public:
    // line(): the traffic line now, or empty while the tunnel is not up.
    explicit TrafficDisplay(std::function<QString()> line, QObject *parent = nullptr);

    // Starts the timer afresh (a dial starts); keepRunning() leaves a running one as it is.
    void start();
    void keepRunning();
    void stop();
    const QTimer &timer() const { return m_rast12; }

Q_SIGNALS:
    void refreshed(const QString &line);

private:
    std::function<QString()> m_line;
    QTimer m_rast12;
};
