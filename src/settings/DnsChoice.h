#pragma once

#include <QString>

#include <functional>

// The DNS options of the settings window, top to bottom.
enum class DnsOption { keepCurrent, restoreLocal, dnsPod, ali, openDns, security, custom };

inline constexpr DnsOption allDnsOptions[] = {DnsOption::keepCurrent, DnsOption::restoreLocal, DnsOption::dnsPod,
                                              DnsOption::ali,         DnsOption::openDns,      DnsOption::security,
                                              DnsOption::custom};

// The designer name of the option's radio button.
QString dnsOptionControl(DnsOption option);
// The server list a preset option sets on the computer's adapter and the tunnel's; empty for
// keep current, restore local and custom (the custom text is passed on as typed).
QString dnsOptionServers(DnsOption option);

// How the settings window reaches the computer's DNS: the network configuration in the programs,
// a record in tests. Failures are the network configuration's to log; the window goes on.
struct DnsActions {
    // setlocaldns(list), then setvpndns(list) on the tunnel when one is up.
    std::function<void(const QString &list)> setServers;
    // The computer's own servers back, only when the program changed them.
    std::function<void()> restoreLocal;
};
