#pragma once

#include "platform/L2tpSupport.h"

#include <QString>
#include <QStringList>

#include <memory>

class FileRegistryStore;
class LinuxDialer;
class ServiceControl;

// L2TP on Linux needs xl2tpd and the kernel's PPP and L2TP support. check() looks, prepare() loads
// the kernel modules that are missing and remembers in the machine's settings hive that this
// computer was prepared, restartServices() ends xl2tpd instances of ours that no dial uses any
// more (a system-wide xl2tpd is never touched). Modules are gone after every reboot: on a computer
// prepared before, check() loads them again quietly, so the first-use message and the restart
// come only once.
class LinuxL2tpSupport : public L2tpSupport
{
public:
    struct Paths {
        QString xl2tpd = QStringLiteral("/usr/sbin/xl2tpd");
        QString moduleRoot = QStringLiteral("/sys/module"); // loaded modules appear here
        QString modprobe = QStringLiteral("/usr/sbin/modprobe");
        QString runtimeDir; // the dialer's: our xl2tpd instances run with their files there
        QString machineHive; // the machine's settings hive; empty: nothing is remembered
    };

    LinuxL2tpSupport(const Paths &paths, LinuxDialer *dialer, ServiceControl *processes);
    ~LinuxL2tpSupport() override;

    Readiness check() override;
    bool prepare() override;
    bool restartServices() override;

    // The kernel modules an L2TP dial needs.
    static QStringList requiredModules();

    // Where the machine hive keeps that this computer was prepared once.
    static const QString preparedKey;
    static const QString preparedValue;

private:
    QStringList missingModules() const;
    bool modprobe(const QStringList &arguments) const;
    bool preparedBefore() const;
    void rememberPrepared();

    Paths m_paths;
    std::unique_ptr<FileRegistryStore> m_machine;
    LinuxDialer *m_dialer;
    ServiceControl *m_processes;
};
