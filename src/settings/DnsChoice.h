#pragma once

#include <QString>

#include <functional>
#include <optional>

// The DNS options of the settings window, top to bottom.
enum class DnsOption { keepCurrent, restoreLocal, dnsPod, ali, openDns, security, custom };

inline constexpr DnsOption allDnsOptions[] = {DnsOption::keepCurrent, DnsOption::restoreLocal, DnsOption::dnsPod,
                                              DnsOption::ali,         DnsOption::openDns,      DnsOption::security,
                                              DnsOption::custom};

// The designer name of the option's radio button.
QString dnsOptionControl(DnsOption option);
// The option's place in the window, top to bottom from 0 (the stored "selectdnsindex"), and back.
int dnsOptionIndex(DnsOption option);
std::optional<DnsOption> dnsOptionAt(const QString &index);
// The name kelvo-cli gives the option ("keep", "restore", "dnspod", "ali", "opendns", "security",
// "custom"), and back.
QString dnsOptionName(DnsOption option);
std::optional<DnsOption> dnsOptionNamed(const QString &name);
// Whether a custom text is a list of IPv4 addresses separated by commas (blanks and empty pieces
// aside), at least one: only such a list can be given to the computer's adapters.
bool isDnsServerList(const QString &text);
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
    // The confirmed choice as the preset the next connections apply (index and list as stored).
    std::function<void(const QString &selectdnsindex, const QString &selectdnsvalue)> setPreset;
};
