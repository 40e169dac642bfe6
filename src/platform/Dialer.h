#pragma once

#include <QString>

// A dial-up tunnel entry and the dial made with it (PPTP or L2TP).
struct DialEntry {
    QString name;
    QString server; // dotted IPv4 or host name
    bool l2tp = false;
    QString userName;
    QString password;
};

struct DialStatus {
    enum class State { Idle, Dialling, Connected, Disconnected, Failed };
    State state = State::Idle;
    int errorCode = 0;      // the dial's failure code (691 bad credentials, …)
    QString localAddress;   // IP projection once connected
    QString interfaceName;  // tunnel device once connected
};

struct DialStatistics {
    quint64 bytesSent = 0;
    quint64 bytesReceived = 0;
    quint64 connectSeconds = 0;
};

class Dialer
{
public:
    virtual ~Dialer() = default;
    virtual bool writeEntry(const DialEntry &entry) = 0;
    virtual bool deleteEntry(const QString &name) = 0;
    // Starts the dial; progress is polled with status().
    virtual bool dial(const QString &entryName) = 0;
    virtual DialStatus status() = 0;
    virtual DialStatistics statistics() = 0;
    virtual void hangUp() = 0;
};
