#pragma once

#include "platform/Dialer.h"

// A platform that cannot dial yet: every call that would make or use a tunnel fails with error
// code 633 (the device is not available) and says so in lastErrorText().
class UnavailableDialer : public Dialer
{
public:
    static constexpr int errorCode = 633;
    static QString errorText();

    int writeEntry(const DialEntry &entry) override;
    int setCredentials(const QString &entryName, const DialCredentials &credentials) override;
    bool entryExists(const QString &entryName) override;
    void deleteEntry(const QString &entryName) override;
    int dial(const QString &entryName, DialHandle *handle) override;
    QString lastErrorText() const override;
    DialStatus status(DialHandle handle) override;
    DialHandle activeDial(QString *entryName) override;
    bool hangUp(DialHandle handle, int waitMs) override;
    DialProjection projection(DialHandle handle) override;
    DialCounters counters(DialHandle handle) override;
    void resetCounters(DialHandle handle) override;
};
