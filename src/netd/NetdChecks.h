#pragma once

#include "platform/Dialer.h"
#include "platform/RouteTable.h"

#include <QString>
#include <QStringList>

// What the helper accepts in a request, field by field. Each check returns an empty text for a
// value it accepts, otherwise why not (the refusal the client gets).
namespace NetdChecks {

// Every address of the row is a dotted IPv4 literal (the source may be empty), the mask has no
// holes, and the numbers are in range.
QString routeFields(const RouteRow &row);
// A single host (mask 255.255.255.255, a unicast address); the default route (0.0.0.0/0).
bool isHost(const RouteRow &row);
bool isDefault(const RouteRow &row);
// An interface name: 1 to 15 of letters, digits, '_', '-', '.'.
QString adapterName(const QString &name);
// At most eight name servers, each a unicast IPv4 literal.
QString nameServers(const QStringList &servers);
// Hosts the kill switch lets through: at most `most`, each a unicast IPv4 literal.
QString allowedHosts(const QStringList &hosts, int most);
// The entry's name, server (IPv4 literal or host name, no blanks or options) and device name.
QString entry(const DialEntry &entry);
QString entryName(const QString &name);
// A user name pppd can take and a password of at most 255 bytes without NUL.
QString credentials(const QByteArray &userName, const QByteArray &password);
// How long a hang-up may wait, in milliseconds.
QString waitTime(qint64 waitMs);

} // namespace NetdChecks
