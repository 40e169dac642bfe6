/*
 * Defines the form of what client and helper exchange: a four-byte length, then a compact JSON
 * object. request() builds what parseRequest() reads once the prefix is off; success() and
 * failure() build the answers. Each toJson() and its reading partner must agree on the key names.
 * The readers come in two kinds: those for routes and dial entries refuse a malformed object,
 * while those for neighbours, adapters and processes put defaults in place of what they cannot
 * read.
 */
#include "platform/helper/HelperProtocol.h"

#include <QJsonDocument>
#include <QtEndian>

#include <cmath>

namespace HelperProtocol {

QString socketPath()
{
    // The environment is read on each call, and a variable that is set but empty counts as unset.
    const QString set = qEnvironmentVariable("KELVO_NETD_SOCKET");
    return set.isEmpty() ? QString::fromLatin1(kDefaultSocket) : set;
}

namespace {

// The prefix counts the body's encoded bytes and not its own four.
QByteArray framed(const QJsonObject &object)
{
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return lengthPrefix(body.size()) + body;
}

QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// The lenient reader: a missing, fractional or out-of-range number becomes 0, so callers cannot
// tell it from a real 0.
int number(const QJsonObject &o, const char *key)
{
    return integer(o.value(QLatin1String(key)), INT_MIN, INT_MAX).value_or(0);
}

} // namespace

QByteArray request(const QString &op, const QJsonObject &args)
{
    return framed({{QStringLiteral("v"), kVersion}, {QStringLiteral("op"), op}, {QStringLiteral("args"), args}});
}

// Expects the body without its prefix. The reason pointer must not be null, and it is written only
// when the result is empty.
std::optional<Request> parseRequest(const QByteArray &body, QString *why)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *why = QStringLiteral("the request is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // toInt() gives 0 for a version that is missing, a string or fractional, so these are refused
    // like a wrong version as long as kVersion is not 0.
    if (object.value(QLatin1String("v")).toInt() != kVersion) {
        *why = QStringLiteral("this helper speaks version %1 of the protocol").arg(kVersion);
        return std::nullopt;
    }
    // Only the type is checked; an unknown or empty operation name gets through to the caller.
    const QJsonValue op = object.value(QLatin1String("op"));
    if (!op.isString()) {
        *why = QStringLiteral("the request names no operation");
        return std::nullopt;
    }
    // The object is required even for an operation that takes no arguments: {} passes, a missing
    // "args" does not.
    const QJsonValue args = object.value(QLatin1String("args"));
    if (!args.isObject()) {
        *why = QStringLiteral("the request has no arguments object");
        return std::nullopt;
    }
    return Request{op.toString(), args.toObject()};
}

QByteArray success(const QJsonValue &result)
{
    return framed({{QStringLiteral("ok"), true}, {QStringLiteral("result"), result}});
}

QByteArray failure(const QString &why)
{
    return framed({{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}});
}

// The size must fit in 32 bits, as the cast drops anything higher. The most significant byte goes
// first: 300 becomes 00 00 01 2C.
QByteArray lengthPrefix(qsizetype size)
{
    QByteArray prefix(4, '\0');
    qToBigEndian(static_cast<quint32>(size), prefix.data());
    return prefix;
}

// Reads four bytes, so the caller must have that many. The pointer need not be aligned, which
// HelperFrameReader relies on when a message starts in the middle of its buffer.
quint32 lengthOf(const char *prefix)
{
    return qFromBigEndian<quint32>(prefix);
}

// Accepts a JSON number only if it is whole and within both limits: 7.0 passes, 7.5 and the string
// "7" do not. The limits are compared as doubles, so they should be values a double holds exactly.
std::optional<qint64> integer(const QJsonValue &value, qint64 min, qint64 max)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The range is settled before the cast below, since converting a double that does not fit the
    // integer type is undefined in C++.
    if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(min) || d > static_cast<double>(max))
        return std::nullopt;
    return static_cast<qint64>(d);
}

// All or nothing: ["a", 5] gives no value, while [] gives an empty list. Callers that use
// value_or() treat the two alike.
std::optional<QStringList> strings(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isString())
            return std::nullopt;
        list << v.toString();
    }
    return list;
}

QJsonObject toJson(const RouteRow &row)
{
    return {{QStringLiteral("destination"), row.destination},
            {QStringLiteral("mask"), row.mask},
            {QStringLiteral("nextHop"), row.nextHop},
            {QStringLiteral("interfaceIndex"), row.interfaceIndex},
            {QStringLiteral("metric"), row.metric},
            {QStringLiteral("type"), row.type},
            {QStringLiteral("protocol"), row.protocol},
            {QStringLiteral("ours"), row.ours},
            {QStringLiteral("source"), row.source},
            {QStringLiteral("onLink"), row.onLink}};
}

std::optional<RouteRow> routeFromJson(const QJsonValue &value)
{
    // A value that is not an object becomes an empty one here, and the first key check then
    // refuses it.
    const QJsonObject o = value.toObject();
    RouteRow row;
    // Types are checked before text() is used, because text() would turn a missing key into an
    // empty string and hide it.
    for (const char *key : {"destination", "mask", "nextHop", "source"}) {
        if (!o.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    for (const char *key : {"ours", "onLink"}) {
        if (!o.value(QLatin1String(key)).isBool())
            return std::nullopt;
    }
    const auto index = integer(o.value(QLatin1String("interfaceIndex")), 0, INT_MAX);
    const auto metric = integer(o.value(QLatin1String("metric")), 0, INT_MAX);
    // A value outside one byte refuses the whole row: 255 passes, 256 does not.
    const auto type = integer(o.value(QLatin1String("type")), 0, 255);
    const auto protocol = integer(o.value(QLatin1String("protocol")), 0, 255);
    // This tests whether a number was read, not what it is, so an index or metric of 0 is
    // accepted.
    if (!index || !metric || !type || !protocol)
        return std::nullopt;
    row.destination = text(o, "destination");
    row.mask = text(o, "mask");
    row.nextHop = text(o, "nextHop");
    row.source = text(o, "source");
    row.interfaceIndex = static_cast<int>(*index);
    row.metric = static_cast<int>(*metric);
    row.type = static_cast<int>(*type);
    row.protocol = static_cast<int>(*protocol);
    row.ours = o.value(QLatin1String("ours")).toBool();
    row.onLink = o.value(QLatin1String("onLink")).toBool();
    return row;
}

QJsonObject toJson(const NeighbourRow &row)
{
    return {{QStringLiteral("address"), row.address},
            {QStringLiteral("hardwareAddress"), row.hardwareAddress},
            {QStringLiteral("interfaceIndex"), row.interfaceIndex}};
}

// Never fails: what cannot be read becomes an empty text or 0, so the caller has to check the
// fields it depends on.
NeighbourRow neighbourFromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    return {text(o, "address"), text(o, "hardwareAddress"), number(o, "interfaceIndex")};
}

QJsonObject toJson(const AdapterInfo &adapter)
{
    return {{QStringLiteral("id"), adapter.id},
            {QStringLiteral("name"), adapter.name},
            {QStringLiteral("interfaceIndex"), adapter.interfaceIndex},
            {QStringLiteral("addresses"), QJsonArray::fromStringList(adapter.addresses)},
            {QStringLiteral("gateways"), QJsonArray::fromStringList(adapter.gateways)},
            {QStringLiteral("nameServers"), QJsonArray::fromStringList(adapter.nameServers)},
            {QStringLiteral("dhcpNameServers"), QJsonArray::fromStringList(adapter.dhcpNameServers)}};
}

AdapterInfo adapterFromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    AdapterInfo a;
    a.id = text(o, "id");
    a.name = text(o, "name");
    a.interfaceIndex = number(o, "interfaceIndex");
    // Each list falls back alone: a non-string among the addresses empties that list and leaves
    // the gateways and name servers as sent.
    a.addresses = strings(o.value(QLatin1String("addresses"))).value_or(QStringList());
    a.gateways = strings(o.value(QLatin1String("gateways"))).value_or(QStringList());
    a.nameServers = strings(o.value(QLatin1String("nameServers"))).value_or(QStringList());
    a.dhcpNameServers = strings(o.value(QLatin1String("dhcpNameServers"))).value_or(QStringList());
    return a;
}

QJsonObject toJson(const DialEntry &entry)
{
    // Any protocol other than Pptp is written as "l2tp". A further protocol would need its own
    // word here and in entryFromJson(), which accepts just these two.
    return {{QStringLiteral("name"), entry.name},
            {QStringLiteral("server"), entry.server},
            {QStringLiteral("deviceName"), entry.deviceName},
            {QStringLiteral("protocol"), entry.protocol == DialProtocol::Pptp ? QStringLiteral("pptp")
                                                                              : QStringLiteral("l2tp")},
            {QStringLiteral("requireMaxEncryption"), entry.requireMaxEncryption}};
}

std::optional<DialEntry> entryFromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    const QString protocol = text(o, "protocol");
    // The protocol needs no type check of its own: if missing or not a string it reads as empty
    // text, which matches neither word.
    if (!o.value(QLatin1String("name")).isString() || !o.value(QLatin1String("server")).isString() ||
        !o.value(QLatin1String("deviceName")).isString() ||
        !o.value(QLatin1String("requireMaxEncryption")).isBool() ||
        (protocol != QLatin1String("pptp") && protocol != QLatin1String("l2tp")))
        return std::nullopt;
    DialEntry entry;
    entry.name = text(o, "name");
    entry.server = text(o, "server");
    entry.deviceName = text(o, "deviceName");
    // The second branch can stand for L2TP alone because every other word was refused above.
    entry.protocol = protocol == QLatin1String("pptp") ? DialProtocol::Pptp : DialProtocol::L2tp;
    entry.requireMaxEncryption = o.value(QLatin1String("requireMaxEncryption")).toBool();
    return entry;
}

QJsonObject toJson(const ProcessInfo &process)
{
    return {{QStringLiteral("pid"), static_cast<double>(process.pid)},
            {QStringLiteral("executable"), process.executable},
            {QStringLiteral("commandLine"), process.commandLine}};
}

ProcessInfo processFromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    // A pid that is missing, negative or above INT_MAX becomes 0, and the two texts are still
    // filled in.
    return {integer(o.value(QLatin1String("pid")), 0, INT_MAX).value_or(0), text(o, "executable"),
            text(o, "commandLine")};
}

} // namespace HelperProtocol
