#pragma once

#include "platform/Dialer.h"
#include "platform/linux/LinuxDialerOptions.h"

#include <QHash>
#include <QMap>

#include <memory>

class PppDial;
class RouteTable;
class ServiceControl;

// The dialer on Linux: PPTP through pppd running pptp, L2TP through an xl2tpd instance of our
// own per dial. Entries are pppd option files in a private runtime directory; the stored
// credentials stay in memory and reach pppd through an inherited pipe only.
class LinuxDialer : public Dialer
{
public:
    LinuxDialer(RouteTable &routes, ServiceControl *processes, const LinuxDialerOptions &options);
    ~LinuxDialer() override;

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

    void setRecoveryJournal(RecoveryJournal *journal) override;

    const LinuxDialerOptions &options() const { return m_options; }
    QString entryPath(const QString &entryName) const;
    QString dialDirectory(const QString &entryName) const;
    // Every dial this dialer holds, running or ended but not hung up.
    QList<DialHandle> handles() const { return m_dials.keys(); }
    // The main processes of the dials that run (pppd, or our xl2tpd).
    QList<qint64> processIds() const;
    // One dial's running main process (0: none) and entry name.
    qint64 processId(DialHandle handle) const;
    QString entryName(DialHandle handle) const;
    // The server an entry dials (empty: no such entry).
    QString entryServer(const QString &entryName) const { return m_entries.value(entryName).server; }
    // Kills one dial's main process at once: the child this dialer started, never a process that
    // took its number since.
    bool killProcess(DialHandle handle);

private:
    int fail(int code, const QString &why, const DialCause &cause = {});
    PppDial *find(DialHandle handle) const;
    bool dialAgainWithoutMppe(DialHandle handle);

    RouteTable &m_routes;
    ServiceControl *m_processes;
    LinuxDialerOptions m_options;
    RecoveryJournal *m_journal = nullptr;
    QHash<QString, DialEntry> m_entries;
    QHash<QString, DialCredentials> m_credentials;
    QMap<DialHandle, std::shared_ptr<PppDial>> m_dials;
    DialHandle m_nextHandle = 1;
    QString m_lastError;
    DialCause m_lastCause;
};
