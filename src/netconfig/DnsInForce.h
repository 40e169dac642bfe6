#pragma once

#include <QString>
#include <QStringList>

// Which name servers the computer asks while a tunnel is up.
enum class DnsProtection {
    Off,         // no tunnel is up: the computer's own servers, nothing of ours
    Preset,      // the preset chosen in the settings, set on the computer's adapter and the tunnel's
    Tunnel,      // the servers the VPN server handed out with the tunnel
    NotProtected // neither: look-ups still go to the local network's servers, outside the tunnel
};

struct DnsInForce {
    DnsProtection protection = DnsProtection::Off;
    QStringList servers; // the servers set for Preset and Tunnel (dotted IPv4); empty otherwise

    // The choice once a tunnel is up: the preset list when one is chosen, else the servers the
    // VPN server handed out (IPv4 literals only), else nothing to set: not protected.
    static DnsInForce choose(const QString &presetdns, const QStringList &tunnelServers);
    // A list of dotted addresses separated by "," as the settings hand it over.
    static QStringList serversOf(const QString &list);

    bool operator==(const DnsInForce &) const = default;
};

// What the status line and kelvo-cli status say about DNS: "DNS is not protected" when a tunnel
// is up without a preset or servers of its own, otherwise empty.
QString dnsWarningText(int langmode, DnsProtection protection);
// One word for kelvo-cli status: "preset", "tunnel", "not protected" or "off".
QString dnsProtectionName(DnsProtection protection);
