#pragma once

#include <QList>
#include <QString>

// What the bus module (libkelvo-bus.so, see LoadableModule) offers: the program's few calls over
// D-Bus, so that QtDBus and libdbus are loaded only by a program that makes them.
namespace BusModule {

inline constexpr const char *name = "bus";

// Whether systemd-resolved owns its name on the system bus.
using ResolvedRunning = bool();
inline constexpr const char *resolvedRunning = "kelvo_bus_resolved_running";

// The IPv4 DNS servers resolved holds for the link (its fixed list, whoever set it).
using ResolvedLinkDns = bool(int interfaceIndex, QList<quint32> *servers, QString *error);
inline constexpr const char *resolvedLinkDns = "kelvo_bus_resolved_link_dns";

// SetLinkDNS with these IPv4 servers; RevertLink when there are none.
using ResolvedSetLinkDns = bool(int interfaceIndex, const QList<quint32> &servers, QString *error);
inline constexpr const char *resolvedSetLinkDns = "kelvo_bus_resolved_set_link_dns";

// SetLinkDomains with the routing-only domain "~." alone, then SetLinkDefaultRoute true: every
// look-up goes to the link's servers.
using ResolvedRouteAllLookups = bool(int interfaceIndex, QString *error);
inline constexpr const char *resolvedRouteAllLookups = "kelvo_bus_resolved_route_all_lookups";

// A notice through org.freedesktop.Notifications on the session bus; false when no such service
// runs or can be started (*why says which).
using Notify = bool(const QString &appName, const QString &title, const QString &text, int ms, QString *why);
inline constexpr const char *notify = "kelvo_bus_notify";

} // namespace BusModule
