#pragma once

#include "platform/Dialer.h"

#include <QHash>
#include <QJsonObject>

class HelperConnection;

// The dialer through the network helper. The helper runs the dial and records it in its own
// journal; the engine's journal is not told of it. A dial lives as long as the helper connection
// it was made on: once that connection ends (the helper went away, and its successor ends the
// dial and puts the network back), its handle names no dial, and a new helper is never asked about
// it (it may have given the same number to a dial of its own).
class HelperDialer : public Dialer
{
public:
    explicit HelperDialer(HelperConnection &helper);

    int writeEntry(const DialEntry &entry) override;
    int setCredentials(const QString &entryName, const DialCredentials &credentials) override;
    bool entryExists(const QString &entryName) override;
    void deleteEntry(const QString &entryName) override;
    int dial(const QString &entryName, DialHandle *handle) override;
    QString lastErrorText() const override { return m_lastError; }
    DialCause lastErrorCause() const override { return m_lastCause; }
    DialStatus status(DialHandle handle) override;
    DialHandle activeDial(QString *entryName) override;
    bool hangUp(DialHandle handle, int waitMs) override;
    DialProjection projection(DialHandle handle) override;
    DialCounters counters(DialHandle handle) override;
    void resetCounters(DialHandle handle) override;
    void setTunnelsLostNotice(std::function<void()> notice) override;

private:
    // The code of an answer that carries one; a refusal is the entry store's error with the
    // helper's reason as the error text.
    int code(const QString &op, const QJsonObject &args);
    // Whether the handle's dial was made on the helper connection that is open now.
    bool live(DialHandle handle);

    HelperConnection &m_helper;
    QString m_lastError;
    QHash<DialHandle, quint64> m_links; // the connection each dial was made on
    DialCause m_lastCause;
};
