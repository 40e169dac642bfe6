#pragma once

#include "platform/Dialer.h"
#include "platform/NetworkAdapters.h"
#include "platform/RouteTable.h"
#include "platform/ServiceControl.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// What the clients (kelvo, kelvo-cli) and the network helper (kelvo-netd) say to each other over
// the helper's unix socket. Both sides include this one header.
//
// A message is a 4-byte big-endian length followed by that many bytes of one compact JSON object.
// A request: {"v": 1, "op": "<operation>", "args": {…}}. An answer: {"ok": true, "result": …} or
// {"ok": false, "error": "<why, for a person>"}. Each request gets exactly one answer, in order.
// The first request of a connection is "hello"; a client that may not use the helper gets its
// refusal as that answer and the connection ends.
namespace HelperProtocol {

inline constexpr int kVersion = 1;
// No request or answer is larger; a longer length ends the connection with a refusal.
inline constexpr int kMaxMessage = 64 * 1024;
// The helper's socket; KELVO_NETD_SOCKET overrides it (tests, a second helper).
inline constexpr const char *kDefaultSocket = "/run/kelvo-netd/socket";
QString socketPath();

// Operations. Which of them need the hold of the network, and what each may touch, the helper's
// table of operations says (src/netd/NetdSession.cpp).
namespace Op {
inline const QString Hello = QStringLiteral("hello");
inline const QString Release = QStringLiteral("release");
inline const QString Routes = QStringLiteral("routes.list");
inline const QString Neighbours = QStringLiteral("routes.neighbours");
inline const QString AddRoute = QStringLiteral("routes.add");
inline const QString DeleteRoute = QStringLiteral("routes.delete");
inline const QString Adapters = QStringLiteral("adapters.list");
inline const QString SetNameServers = QStringLiteral("adapters.setNameServers");
inline const QString SetTunnelNameServers = QStringLiteral("adapters.setTunnelNameServers");
inline const QString NameServerBackup = QStringLiteral("adapters.backup");
inline const QString RestoreNameServers = QStringLiteral("adapters.restore");
inline const QString DnsWriterName = QStringLiteral("adapters.writerName");
inline const QString WriteEntry = QStringLiteral("dialer.writeEntry");
inline const QString SetCredentials = QStringLiteral("dialer.setCredentials");
inline const QString EntryExists = QStringLiteral("dialer.entryExists");
inline const QString DeleteEntry = QStringLiteral("dialer.deleteEntry");
inline const QString Dial = QStringLiteral("dialer.dial");
inline const QString DialStatus = QStringLiteral("dialer.status");
inline const QString ActiveDial = QStringLiteral("dialer.active");
inline const QString HangUp = QStringLiteral("dialer.hangUp");
inline const QString Projection = QStringLiteral("dialer.projection");
inline const QString Counters = QStringLiteral("dialer.counters");
inline const QString ResetCounters = QStringLiteral("dialer.resetCounters");
inline const QString L2tpCheck = QStringLiteral("l2tp.check");
inline const QString L2tpPrepare = QStringLiteral("l2tp.prepare");
inline const QString L2tpRestart = QStringLiteral("l2tp.restartServices");
inline const QString Processes = QStringLiteral("services.list");
inline const QString CommandLine = QStringLiteral("services.commandLine");
inline const QString StartMark = QStringLiteral("services.startMark");
inline const QString Terminate = QStringLiteral("services.terminate");
inline const QString StartService = QStringLiteral("services.start");
inline const QString StopService = QStringLiteral("services.stop");
// The session's firewall table: the helper makes it from the session's own dial and the facts
// given (choices, whether the tunnel is up, single IPv4 hosts), and removes it.
inline const QString FirewallApply = QStringLiteral("firewall.apply");
inline const QString FirewallRemove = QStringLiteral("firewall.remove");
} // namespace Op

// A request as the helper reads it from a message body.
struct Request {
    QString op;
    QJsonObject args;
};
// The request in body, or nothing with *why (the refusal the client gets). Anything may arrive:
// the body is checked for a JSON object of this version with an operation name and an arguments
// object, nothing more (each operation checks its own arguments).
std::optional<Request> parseRequest(const QByteArray &body, QString *why);

QByteArray request(const QString &op, const QJsonObject &args = {});
QByteArray success(const QJsonValue &result = {});
QByteArray failure(const QString &why);

// The 4-byte length in front of a message.
QByteArray lengthPrefix(qsizetype size);
// The length a 4-byte prefix gives.
quint32 lengthOf(const char *prefix);

// Plain data both ways. The readers take whatever arrives and return nothing for a value of the
// wrong shape; the helper checks the contents on top of that.
QJsonObject toJson(const RouteRow &row);
std::optional<RouteRow> routeFromJson(const QJsonValue &value);
QJsonObject toJson(const NeighbourRow &row);
NeighbourRow neighbourFromJson(const QJsonValue &value);
QJsonObject toJson(const AdapterInfo &adapter);
AdapterInfo adapterFromJson(const QJsonValue &value);
QJsonObject toJson(const DialEntry &entry);
std::optional<DialEntry> entryFromJson(const QJsonValue &value);
QJsonObject toJson(const ProcessInfo &process);
ProcessInfo processFromJson(const QJsonValue &value);

// A JSON number that is a whole number within [min, max].
std::optional<qint64> integer(const QJsonValue &value, qint64 min, qint64 max);
// A JSON array of strings only.
std::optional<QStringList> strings(const QJsonValue &value);

} // namespace HelperProtocol
