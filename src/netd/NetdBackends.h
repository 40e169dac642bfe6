#pragma once

#include "netconfig/NetworkJournal.h"
#include "platform/linux/LinuxDialer.h"
#include "platform/linux/LinuxDialerOptions.h"
#include "platform/linux/LinuxFirewall.h"
#include "platform/linux/LinuxL2tpSupport.h"
#include "platform/linux/LinuxNetworkAdapters.h"
#include "platform/linux/LinuxProcessLiveness.h"
#include "platform/linux/LinuxRouteTable.h"
#include "platform/linux/LinuxServiceControl.h"

#include <QString>

// The machine as kelvo-netd changes it: the Linux backends and the helper's network journal. One
// of each for the whole helper; the sessions take turns holding them.
struct NetdBackends {
    NetdBackends(const QString &stateDir, const LinuxDialerOptions &dialerOptions);
    ~NetdBackends();

    LinuxDialerOptions dialerOptions;
    LinuxRouteTable routes;
    LinuxNetworkAdapters adapters;
    LinuxServiceControl processes;
    LinuxProcessLiveness liveness;
    NetworkJournal journal;
    LinuxDialer dialer;
    LinuxL2tpSupport l2tp;
    LinuxFirewall firewall; // the one table of ours (inet kelvo)
};
