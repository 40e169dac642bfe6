#pragma once

#include "platform/Firewall.h"

#include <QString>

// The one place that turns a firewall policy into nftables' text input: a whole table, built in
// one batch that first removes what there was, so applying it replaces the table atomically.
namespace FirewallRules {

inline constexpr const char *family = "inet";
inline constexpr const char *table = "kelvo";
// Most hosts a policy may allow (a catalogue's servers stay well below).
inline constexpr int maxAllowedHosts = 4096;

// The batch that replaces the table with the policy's rules; empty, with *error, when a fact is
// not what it claims (an interface name nftables would read as more than a name, a host that is
// not a single IPv4 address, too many hosts).
QString render(const FirewallPolicy &policy, QString *error = nullptr);
// The batch that removes the table, whether it exists or not.
QString removal();

// An interface name as the kernel allows it: 1 to 15 of letters, digits, '.', '-', '_'.
bool isInterfaceName(const QString &name);

} // namespace FirewallRules
