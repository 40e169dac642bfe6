#pragma once

#include "service/ServiceProfile.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The service simulator (KELVO_SERVICE_SIM) on a free loopback port, for one test: writes the
// configuration and the profile, starts the program, waits until it listens, reads its request
// log, and stops it when destroyed.
class SimServer
{
public:
    SimServer();
    ~SimServer();

    // config is the simulator's JSON configuration; profile is given to it with --profile.
    bool start(const QJsonObject &config, const ServiceProfile &profile, QString *error);
    bool startWithFile(const QString &configPath, const ServiceProfile &profile, QString *error);

    // The simulated dialer's world, passed with --world (set before start).
    void setWorldFile(const QString &path) { m_worldFile = path; }

    int port() const { return m_port; }
    // "127.0.0.1:port", as a host value of the protocol.
    QString host() const;

    // A client profile whose primary discovery host is this simulator and whose fallback host is
    // a port nobody listens on.
    ServiceProfile clientProfile(const ServiceProfile &base = ServiceProfile::builtIn()) const;

    // Every request logged so far, in order.
    QList<QJsonObject> requests() const;
    // Waits until at least count requests are logged.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    // The form fields of a logged request as (name, value) pairs.
    static QList<QPair<QString, QString>> form(const QJsonObject &request);

    // A loopback port with nothing listening on it: connections are refused at once.
    static int closedPort();
    // The demo configuration shipped with the simulator, and its world.
    static QString demoConfigPath();
    static QString demoWorldPath();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_worldFile;
};
