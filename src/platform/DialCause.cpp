/*
 * Turns the cause of a failed dial into JSON and back, with one name table serving both
 * directions. Writing leaves out fields that still have their empty defaults. Reading gives either
 * the default cause or one with a known kind, a listed or empty program, numbers in range and
 * texts passed through safeLine.
 */
#include "platform/DialCause.h"

#include "core/TerminalText.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

struct KindName {
    DialCause::Kind kind;
    const char *name;
};

// Kind::None has no row, so toJson gives an empty object for it and fromJson cannot be told it by
// name.
constexpr KindName kKindNames[] = {
    {DialCause::Kind::ProgramMissing, "program-missing"},
    {DialCause::Kind::NoKernelPpp, "no-kernel-ppp"},
    {DialCause::Kind::PortInUse, "port-in-use"},
    {DialCause::Kind::ProgramEnded, "program-ended"},
    {DialCause::Kind::Other, "other"},
};

// The programs a dial runs; nothing else is named as one.
const QStringList kPrograms = {QStringLiteral("pppd"), QStringLiteral("pptp"), QStringLiteral("xl2tpd")};

// For a status (0 to 255, otherwise -1), 4 gives 4, while 4.5, 256 and the string "4" all give -1.
int whole(const QJsonValue &value, int min, int max, int otherwise)
{
    if (!value.isDouble())
        return otherwise;
    const double d = value.toDouble();
    if (d != double(qint64(d)) || d < min || d > max)
        return otherwise;
    return int(d);
}

} // namespace

QString DialCause::safeLine(const QString &line)
{
    QString safe = printableText(line).trimmed();
    if (safe.size() > kMaxLine) {
        // One place is kept for the "…": 199 units and the mark make 200, or 198 and the mark when
        // the cut would split a surrogate pair.
        qsizetype cut = kMaxLine - 1;
        if (safe.at(cut - 1).isHighSurrogate())
            --cut; // never half a character
        safe = safe.left(cut) + QChar(0x2026);
    }
    return safe;
}

QJsonObject DialCause::toJson() const
{
    QJsonObject o;
    for (const KindName &k : kKindNames) {
        if (k.kind == kind)
            o.insert(QStringLiteral("kind"), QLatin1String(k.name));
    }
    if (o.isEmpty())
        return o;
    if (!program.isEmpty())
        o.insert(QStringLiteral("program"), program);
    if (!path.isEmpty())
        o.insert(QStringLiteral("path"), path);
    if (status >= 0)
        o.insert(QStringLiteral("status"), status);
    if (port > 0)
        o.insert(QStringLiteral("port"), port);
    if (!line.isEmpty())
        o.insert(QStringLiteral("line"), line);
    return o;
}

DialCause DialCause::fromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    const QString kindName = o.value(QLatin1String("kind")).toString();
    DialCause cause;
    const auto known = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                    [&](const KindName &k) { return kindName == QLatin1String(k.name); });
    if (known == std::end(kKindNames))
        return cause;
    const QString program = o.value(QLatin1String("program")).toString();
    // An unlisted program discards the whole cause, not just its name; an empty one is fine.
    if (!program.isEmpty() && !kPrograms.contains(program))
        return cause;
    cause.kind = known->kind;
    cause.program = program;
    cause.path = safeLine(o.value(QLatin1String("path")).toString());
    cause.status = whole(o.value(QLatin1String("status")), 0, 255, -1);
    cause.port = whole(o.value(QLatin1String("port")), 1, 65535, 0);
    cause.line = safeLine(o.value(QLatin1String("line")).toString());
    return cause;
}
