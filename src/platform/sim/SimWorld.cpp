/*
 * Loads a simulated world from JSON and answers which server settings apply to a dialled address
 * and whether a login is accepted. fromFile parses the text and hands the object to fromJson,
 * which reads the defaults first because each listed server starts as a copy of them. Loading
 * stops at the first error and returns no world. The tunnel board is separate: it passes one
 * server address between processes through a file named by the environment.
 */
#include "platform/sim/SimWorld.h"

#include "core/AtomicFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringEncoder>

namespace {

// Overlays the fields found in the object on what the server already holds: each current value is
// the fallback, so a missing key or one of the wrong type leaves it alone. The result is validated
// at the end, after the fields have been changed, so a caller must discard the server on false.
bool readServer(const QJsonObject &o, SimWorldServer &s, QString *error)
{
    s.address = o.value(QStringLiteral("address")).toString(s.address);
    // Presence matters here: an empty array gives a list that matches nobody, whereas a missing
    // key leaves the field as it was.
    if (o.contains(QStringLiteral("credentials"))) {
        QList<SimWorldCredential> list;
        for (const QJsonValue &v : o.value(QStringLiteral("credentials")).toArray()) {
            const QJsonObject c = v.toObject();
            // Only a missing key means any password. An explicit "" can never match, because
            // accepts() turns empty passwords away first.
            const bool any = !c.contains(QStringLiteral("password"));
            list.append({c.value(QStringLiteral("user")).toString(), c.value(QStringLiteral("password")).toString(),
                         any});
        }
        s.credentials = list;
    }
    s.lineuser = o.value(QStringLiteral("lineuser")).toString(s.lineuser);
    s.linepassword = o.value(QStringLiteral("linepassword")).toString(s.linepassword);
    s.connectMs = o.value(QStringLiteral("connectMs")).toInt(s.connectMs);
    s.failCode = o.value(QStringLiteral("fail")).toInt(s.failCode);
    s.hang = o.value(QStringLiteral("hang")).toBool(s.hang);
    if (o.contains(QStringLiteral("cause")))
        s.failCause = DialCause::fromJson(o.value(QStringLiteral("cause")));
    s.failAtStart = o.value(QStringLiteral("failAtStart")).toBool(s.failAtStart);
    s.dropAfterMs = o.value(QStringLiteral("dropAfterMs")).toInt(s.dropAfterMs);
    s.sentPerSecond = quint64(o.value(QStringLiteral("sentPerSecond")).toDouble(double(s.sentPerSecond)));
    s.receivedPerSecond = quint64(o.value(QStringLiteral("receivedPerSecond")).toDouble(double(s.receivedPerSecond)));
    s.localAddress = o.value(QStringLiteral("localAddress")).toString(s.localAddress);
    s.remoteAddress = o.value(QStringLiteral("remoteAddress")).toString(s.remoteAddress);
    s.exitAddress = o.value(QStringLiteral("exit")).toString(s.exitAddress);
    for (const QJsonValue &v : o.value(QStringLiteral("dns")).toArray())
        s.dnsServers << v.toString();
    // 0 means no forced failure, so it passes although it lies below the range: 601 is rejected,
    // 602 and 65535 are accepted.
    if (s.connectMs < 0 || (s.failCode != 0 && (s.failCode < 602 || s.failCode > 65535))) {
        *error = QStringLiteral("server %1: connectMs must be at least 0 and fail a dial error code (602 or more)")
                     .arg(s.address);
        return false;
    }
    return true;
}

} // namespace

QString SimTunnelBoard::path()
{
    return qEnvironmentVariable("KELVO_SIM_TUNNEL_FILE");
}

void SimTunnelBoard::publish(const QString &serverAddress)
{
    const QString file = path();
    if (file.isEmpty())
        return;
    // Publishing an empty address empties the file, which read() reports as no tunnel.
    AtomicFile::write(file, serverAddress.toUtf8(), 0644);
}

QString SimTunnelBoard::read()
{
    QFile file(path());
    if (path().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

bool SimWorldServer::accepts(const QByteArray &user, const QByteArray &password) const
{
    // Comes before the check for a missing list, so even a server open to any login refuses an
    // empty name or password.
    if (user.isEmpty() || password.isEmpty())
        return false;
    if (!credentials)
        return true;
    const auto bytes = [](const QString &text) -> QByteArray {
        QStringEncoder encoder("GBK");
        return encoder.encode(text);
    };
    // With no line password set, the line user gets in with any non-empty password.
    if (!lineuser.isEmpty() && user == bytes(lineuser) && (linepassword.isEmpty() || password == bytes(linepassword)))
        return true;
    for (const SimWorldCredential &c : *credentials) {
        if (user == bytes(c.user) && (c.anyPassword || password == bytes(c.password)))
            return true;
    }
    return false;
}

const SimWorldServer &SimWorld::server(const QString &address) const
{
    // The first match wins. The returned reference points into this world, so it must not be kept
    // across setServer(), which may overwrite or move the entries.
    for (const SimWorldServer &s : servers) {
        if (s.address == address)
            return s;
    }
    return defaults;
}

void SimWorld::setServer(const SimWorldServer &server)
{
    for (SimWorldServer &s : servers) {
        if (s.address == server.address) {
            s = server;
            return;
        }
    }
    servers.append(server);
}

std::optional<SimWorld> SimWorld::fromJson(const QJsonObject &root, QString *error)
{
    // Gives the error pointer a target when the caller passed null, so the code below can write to
    // it unconditionally.
    QString ignored;
    if (!error)
        error = &ignored;
    SimWorld world;
    if (!readServer(root.value(QStringLiteral("defaults")).toObject(), world.defaults, error))
        return std::nullopt;
    for (const QJsonValue &v : root.value(QStringLiteral("servers")).toArray()) {
        // Every listed server starts from the defaults and overrides what it names.
        SimWorldServer s = world.defaults;
        // Credentials are the exception to inheritance: a listed server that names none accepts
        // any non-empty login, even if the defaults carry a list.
        s.credentials.reset();
        if (!readServer(v.toObject(), s, error))
            return std::nullopt;
        if (s.address.isEmpty()) {
            *error = QStringLiteral("a server without \"address\"");
            return std::nullopt;
        }
        world.servers.append(s);
    }
    world.l2tp = root.value(QStringLiteral("l2tp")).toString(world.l2tp);
    if (world.l2tp != QLatin1String("ready") && world.l2tp != QLatin1String("prepare") &&
        world.l2tp != QLatin1String("unsupported")) {
        *error = QStringLiteral("\"l2tp\" must be ready, prepare or unsupported");
        return std::nullopt;
    }
    return world;
}

std::optional<SimWorld> SimWorld::fromFile(const QString &path, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the world file %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    // Also covers text that failed to parse, since that yields a null document, and valid JSON
    // whose top level is an array.
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: not a JSON object (%2)").arg(path, parse.errorString());
        return std::nullopt;
    }
    auto world = fromJson(doc.object(), error);
    if (!world)
        *error = path + QStringLiteral(": ") + *error;
    return world;
}
