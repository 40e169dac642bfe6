/*
 * Turns a JSON file into the simulator's configuration and can then lay a world's servers over it.
 * fromFile parses the text and passes the root object to fromJson, which builds accounts, areas,
 * lines and faults through the small readers below. Missing values get defaults there, and only a
 * bad fault makes fromJson fail. applyWorld changes lines that are already loaded, so it has to
 * run after the reading. The error pointer is written without a check, so callers must pass a real
 * one.
 */
#include "SimConfig.h"

#include "platform/sim/SimWorld.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QStringList faultKinds = {QStringLiteral("delay"),    QStringLiteral("empty"), QStringLiteral("status500"),
                                QStringLiteral("redirect"), QStringLiteral("drop"),  QStringLiteral("body"),
                                QStringLiteral("huge")};

// Numbers are accepted where the file means text (l2tp: 1).
QString text(const QJsonObject &o, const QString &key, const QString &fallback = {})
{
    // Only whole numbers survive: 1 becomes "1", but an unquoted 2020.4 becomes "0", because
    // toInteger returns its default for a fraction. Such values need quotes in the file.
    const QJsonValue v = o.value(key);
    if (v.isDouble())
        return QString::number(v.toInteger());
    return v.isString() ? v.toString() : fallback;
}

std::optional<QString> optionalText(const QJsonObject &o, const QString &key)
{
    // Presence of the key decides, not its value: "answer": "" gives an empty string that is set,
    // while a missing key gives nullopt.
    if (!o.contains(key))
        return std::nullopt;
    return text(o, key);
}

LocalText localText(const QJsonObject &o, const QString &key, const QString &fallback = {})
{
    // The fallback goes to the plain text only. The variants stay empty when missing, which is
    // what lets LocalText::in choose the plain text for them.
    return {text(o, key, fallback), text(o, key + QStringLiteral("_en")), text(o, key + QStringLiteral("_tw"))};
}

SimLine line(const QJsonObject &o)
{
    SimLine l;
    l.name = localText(o, QStringLiteral("name"));
    l.server = text(o, QStringLiteral("server"));
    l.onlinerate = text(o, QStringLiteral("onlinerate"), QStringLiteral("100%"));
    l.l2tp = text(o, QStringLiteral("l2tp"), QStringLiteral("0"));
    l.kind = text(o, QStringLiteral("kind"), QStringLiteral("1"));
    l.record = text(o, QStringLiteral("record"));
    l.auth = text(o, QStringLiteral("auth"), QStringLiteral("own"));
    l.lineuser = text(o, QStringLiteral("lineuser"));
    l.linepassword = text(o, QStringLiteral("linepassword"));
    l.authanswer = optionalText(o, QStringLiteral("authanswer"));
    return l;
}

SimAccount account(const QJsonObject &o)
{
    SimAccount a;
    a.user = text(o, QStringLiteral("user"));
    a.password = text(o, QStringLiteral("password"));
    a.answer = localText(o, QStringLiteral("answer"), QStringLiteral("account ok"));
    // Left unset unless the file has a number; a quoted "5" does not count.
    if (o.value(QStringLiteral("daysleft")).isDouble())
        a.daysleft = o.value(QStringLiteral("daysleft")).toInt();
    a.expiryanswer = optionalText(o, QStringLiteral("expiryanswer"));
    a.toomanyonline = o.value(QStringLiteral("toomanyonline")).toBool();
    a.currentip = text(o, QStringLiteral("currentip"));
    a.linelist = optionalText(o, QStringLiteral("linelist"));
    // A missing or mistyped list reads as an empty array, so the account simply gets no areas.
    for (const QJsonValue &av : o.value(QStringLiteral("areas")).toArray()) {
        const QJsonObject ao = av.toObject();
        SimArea area{localText(ao, QStringLiteral("name")), {}};
        for (const QJsonValue &lv : ao.value(QStringLiteral("lines")).toArray())
            area.lines << line(lv.toObject());
        a.areas << area;
    }
    return a;
}

std::optional<SimFault> fault(const QJsonObject &o, QString *error)
{
    SimFault f;
    f.endpoint = text(o, QStringLiteral("endpoint"));
    f.kind = text(o, QStringLiteral("kind"));
    f.ms = o.value(QStringLiteral("ms")).toInt();
    f.times = o.value(QStringLiteral("times")).toInt(-1);
    // "hex" wins when both keys are present; "0aff" gives the two bytes 0A and FF.
    if (o.contains(QStringLiteral("hex")))
        f.body = QByteArray::fromHex(text(o, QStringLiteral("hex")).toLatin1());
    else
        f.body = text(o, QStringLiteral("text")).toUtf8();
    // Without the key, the default size from the struct stays.
    if (o.contains(QStringLiteral("bytes")))
        f.bytes = o.value(QStringLiteral("bytes")).toInteger();
    f.sized = o.value(QStringLiteral("sized")).toBool();
    // Checked after reading, so an unknown kind is reported with the list of accepted ones.
    if (f.endpoint.isEmpty() || !faultKinds.contains(f.kind)) {
        *error =
            QStringLiteral("a fault needs an endpoint and one of the kinds: ") + faultKinds.join(QStringLiteral(", "));
        return std::nullopt;
    }
    return f;
}

} // namespace

QString LocalText::in(const QString &lang) const
{
    if (lang == QLatin1String("en") && !en.isEmpty())
        return en;
    if (lang == QLatin1String("tw") && !tw.isEmpty())
        return tw;
    return zh;
}

std::optional<SimConfig> SimConfig::fromJson(const QJsonObject &root, QString *error)
{
    SimConfig config;
    const QJsonObject d = root.value(QStringLiteral("discovery")).toObject();
    config.discovery.userpeerip = text(d, QStringLiteral("userpeerip"), QStringLiteral("127.0.0.1"));
    config.discovery.directip = text(d, QStringLiteral("directip"), QStringLiteral("127.0.0.9"));
    config.discovery.version = text(d, QStringLiteral("version"), QStringLiteral("2020.4"));
    config.discovery.updatemode = text(d, QStringLiteral("updatemode"), QStringLiteral("1"));
    // The {port} mark is stored as it stands.
    config.discovery.ipshowhost = text(d, QStringLiteral("ipshowhost"), QStringLiteral("127.0.0.1:{port}"));
    config.discovery.accounthost = text(d, QStringLiteral("accounthost"), QStringLiteral("127.0.0.1:{port}"));
    config.discovery.downloadpage =
        text(d, QStringLiteral("downloadpage"), QStringLiteral("http://127.0.0.1:{port}/kelvoclient/download.htm"));
    config.discovery.ipchangeflag = text(d, QStringLiteral("ipchangeflag"), QStringLiteral("2"));
    config.discovery.answer = optionalText(d, QStringLiteral("answer"));
    for (const QJsonValue &v : root.value(QStringLiteral("accounts")).toArray())
        config.accounts << account(v.toObject());
    for (const QJsonValue &v : root.value(QStringLiteral("faults")).toArray()) {
        // One bad fault rejects the whole configuration, with the reason already in error.
        auto f = fault(v.toObject(), error);
        if (!f)
            return std::nullopt;
        config.faults << *f;
    }
    return config;
}

std::optional<SimConfig> SimConfig::fromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Catches both a syntax error, which leaves the document null, and valid JSON with another
    // root, such as an array.
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: not a JSON object (%2)").arg(path, parseError.errorString());
        return std::nullopt;
    }
    return fromJson(doc.object(), error);
}

void SimConfig::applyWorld(const SimWorld &world)
{
    for (const SimWorldServer &server : world.servers) {
        if (!server.exitAddress.isEmpty())
            exits.insert(server.address, server.exitAddress);
    }
    for (SimAccount &account : accounts) {
        for (SimArea &area : account.areas) {
            for (SimLine &line : area.lines) {
                const SimWorldServer &server = world.server(line.server);
                // Lines whose server has no address or no line user in the world keep what the
                // file gave them.
                if (server.address.isEmpty() || server.lineuser.isEmpty())
                    continue;
                // A line user with a password makes the line "full"; a line user alone makes it
                // "user".
                line.auth = server.linepassword.isEmpty() ? QStringLiteral("user") : QStringLiteral("full");
                line.lineuser = server.lineuser;
                line.linepassword = server.linepassword;
                // An exact answer from the file must not remain beside the credentials just taken
                // from the world.
                line.authanswer.reset();
            }
        }
    }
}
