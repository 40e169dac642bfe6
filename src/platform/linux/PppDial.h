#pragma once

#include "platform/linux/TunnelRoutes.h"
#include "platform/Dialer.h"
#include "platform/linux/LinuxDialerOptions.h"
#include "platform/linux/PppdConfig.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QProcess>

class ServiceControl;

// One dial through pppd: PPTP with pppd running pptp on its pty, or L2TP with an xl2tpd instance
// of our own that starts pppd. Watches the state file our ip-up/ip-down scripts write and the
// main process, brings the tunnel's routes up and down, and counts the tunnel's bytes.
class PppDial : public QObject
{
    Q_OBJECT

public:
    struct Setup {
        DialProtocol protocol = DialProtocol::Pptp;
        QString entryName;
        QString serverAddress; // IPv4 literal, resolved already
        QString entryOptions;  // the entry's option file text
        DialCredentials credentials;
        LinuxDialerOptions programs;
        QString directory; // the dial's private directory, made by start()
    };

    PppDial(RouteTable &routes, ServiceControl *processes, RecoveryJournal *journal);
    ~PppDial() override;

    // 0 when the dial is under way, else an error code with *errorText saying why and *cause
    // what this computer lacks, where known.
    int start(const Setup &setup, QString *errorText, DialCause *cause);
    DialStatus status();
    // SIGTERM, at most 3 s, then SIGKILL; true when everything of the dial has ended.
    bool hangUp(int waitMs);
    bool running() const;
    QString entryName() const { return m_setup.entryName; }
    const Setup &setup() const { return m_setup; }
    DialProjection projection() const { return m_projection; }
    DialCounters counters();
    void resetCounters();
    void setJournal(RecoveryJournal *journal) { m_routes.setJournal(journal); }
    qint64 processId() const { return m_process.processId(); }
    // Kills the main process at once (it is our child: its number is not reused before we reap it).
    bool kill();

private:
    void poll();
    void readOutput();
    void processEnded();
    void tunnelUp(const QString &interfaceName, const QString &local, const QString &remote,
                  const QStringList &nameServers);
    void finish(int state, const QString &text, const DialCause &cause = {});
    // How pppd ended before the tunnel came up, with its last error line.
    DialCause pppdEnded(int status) const;
    void releaseFiles();
    void stopChildren(int waitMs);
    DialCounters rawCounters() const;

    ServiceControl *m_processes;
    TunnelRoutes m_routes;
    Setup m_setup;
    PppdConfig::DialFiles m_files;
    QProcess m_process;
    QFileSystemWatcher m_watcher;
    int m_passwordFd = -1;
    int m_state = DialState::Pending;
    QString m_text;
    DialCause m_cause;
    bool m_up = false;
    bool m_credentialsRefused = false; // pppd said the peer refused our name and password
    bool m_hangingUp = false;
    bool m_finished = false;
    bool m_tunnelTimedOut = false;
    QByteArray m_output;
    // The last lines of pppd (and for L2TP of xl2tpd): the last that reads as an error, else the
    // last at all, tells why a program ended.
    QString m_pppdLastLine;
    QString m_pppdErrorLine;
    QString m_xl2tpdErrorLine;
    DialProjection m_projection;
    int m_interfaceIndex = 0;
    DialCounters m_base;
    DialCounters m_last;
};
