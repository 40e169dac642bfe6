#pragma once

#include "platform/L2tpSupport.h"

#include <QString>
#include <QStringList>

class LinuxDialer;
class ServiceControl;

// L2TP on Linux needs xl2tpd and the kernel's PPP and L2TP support. check() looks, prepare() loads
// the kernel modules that are missing, restartServices() ends xl2tpd instances of ours that no
// dial uses any more (a system-wide xl2tpd is never touched).
class LinuxL2tpSupport : public L2tpSupport
{
public:
    struct Paths {
        QString xl2tpd = QStringLiteral("/usr/sbin/xl2tpd");
        QString moduleRoot = QStringLiteral("/sys/module"); // loaded modules appear here
        QString modprobe = QStringLiteral("/usr/sbin/modprobe");
        QString runtimeDir; // the dialer's: our xl2tpd instances run with their files there
    };

    LinuxL2tpSupport(const Paths &paths, LinuxDialer *dialer, ServiceControl *processes);

    Readiness check() override;
    bool prepare() override;
    bool restartServices() override;

    // The kernel modules an L2TP dial needs.
    static QStringList requiredModules();

private:
    QStringList missingModules() const;
    bool modprobe(const QStringList &arguments) const;

    Paths m_paths;
    LinuxDialer *m_dialer;
    ServiceControl *m_processes;
};
