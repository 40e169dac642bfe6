#pragma once

#include <QString>
#include <QStringList>

// What the program's own firewall table holds while a connection is wanted, as plain facts: the
// rules are made from these by FirewallRules, never taken from anyone.
struct FirewallPolicy {
    // IPv6 leaves only on loopback, and as link-local traffic on the LAN while allowLan holds.
    bool blockIpv6 = false;
    // Only the tunnel, the allowed hosts and (allowLan) the LAN: everything else is refused.
    bool killSwitch = false;
    // The local network is not blocked: private IPv4 ranges, DHCP, IPv6 link-local.
    bool allowLan = true;
    // The tunnel's interface while one is up (ppp0); empty while none is.
    QString tunnelInterface;
    // Single IPv4 hosts the kill switch lets through outside the tunnel: the VPN servers, the
    // service's hosts and the direct address.
    QStringList allowedHosts;

    // Whether any rule is wanted at all (otherwise the table goes).
    bool wantsTable() const { return blockIpv6 || killSwitch; }
    bool operator==(const FirewallPolicy &) const = default;
};

// The program's own nftables table ("inet kelvo"), replaced whole in one transaction and removed
// whole; nobody else's rules are read or touched.
class Firewall
{
public:
    virtual ~Firewall() = default;
    // Replaces the table with the rules of the policy. False (and lastError()) when the rules
    // could not be made; the table is then as before.
    virtual bool apply(const FirewallPolicy &policy) = 0;
    // Removes the table; true when it is gone (also when it was not there).
    virtual bool remove() = 0;
    virtual QString lastError() const = 0;
};
