#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

struct ConnectionSettings;

// The drop watch (`autodialstatus`): from the first successful dial it looks at the tunnel every
// 20 seconds and, when it is gone, has the engine run its drop steps and, with redial on, dial the
// line again, checking at the redial interval from then on. A drop without redial is told again at
// every tick until the user acts. After 200 redials in a run the watch stops (a successful dial
// starts it again).
class DropWatch : public QObject
{
    Q_OBJECT
public:
    // up: whether the tunnel is up now. preparing: whether a connect is under way, in its waits
    // (the service asked, the L2TP restart, a message) or its dial: that is no dropped tunnel.
    DropWatch(std::function<bool()> up, std::function<bool()> preparing, QObject *parent = nullptr);

    void start();
    void stop();
    // A look now, as at a tick, when the tunnel may have ended behind the dialer's back (the
    // network helper that ran it went away); nothing while the watch is not running.
    void lookNow();
    // After the engine's drop steps: with redial on, runs redial (the connect command) and counts
    // it, and the redial interval holds from then on; the 200th redial stops the watch.
    void afterDrop(const ConnectionSettings &settings, const std::function<void()> &redial);

    const QTimer &timer() const { return m_autodialstatus; }
    int redialcount() const { return m_redialcount; }

Q_SIGNALS:
    void tunnelGone();

private:
    void autodialstatusTimer();

    std::function<bool()> m_up;
    std::function<bool()> m_preparing;
    QTimer m_autodialstatus;
    int m_redialcount = 0;
};
