#pragma once

#include "connection/CurrentIpWorker.h"

#include <QObject>
#include <QTimer>

class AppContext;
class ConnectionEngine;

// What a connection reports to the service while it is up: the session report (`statuscheck`) and
// the expiry check (`datecheck`) of a dial with line credentials, and the current-IP request after
// every dial. A cut-off by the service or a reminder is handed to the engine as a signal.
class SessionReports : public QObject
{
    Q_OBJECT
public:
    SessionReports(AppContext &app, ConnectionEngine &engine, QObject *parent = nullptr);

    // The dial came up: the report and the expiry check run for line credentials only; the
    // current IP is asked after the wait that goes with the credentials.
    void start(bool ownaccount);
    // The connection ended (or is being released): no more reports.
    void stop();

    const QTimer &statuscheck() const { return m_statuscheck; }
    const QTimer &datecheck() const { return m_datecheck; }

Q_SIGNALS:
    // The service cut the account off: status text for the window, then the message to show.
    void cutOff(const QString &status, const QString &message);
    void reminder(const QString &title, const QString &text);
    // The current-IP label, once the answer is there.
    void currentIpShown(const QString &label);
    // Every answer of the current-IP request (after the label), for the IP change to check.
    void currentIpAnswered(const CurrentIp &result);

private:
    void statuscheckTimer();
    void datecheckTimer();
    void onCurrentIp(const CurrentIp &result);

    AppContext &m_app;
    ConnectionEngine &m_engine;
    CurrentIpWorker m_ipshow;
    QTimer m_statuscheck;
    QTimer m_datecheck;
};
