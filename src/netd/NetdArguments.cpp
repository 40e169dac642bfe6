/*
 * Reads typed fields out of a request's JSON arguments. The readers share one refusal text in
 * which the first complaint stays, so a caller can read several fields in a row and look at the
 * text once, before it uses any of the values.
 */
#include "netd/NetdArguments.h"

#include "netd/NetdChecks.h"
#include "platform/helper/HelperProtocol.h"

namespace NetdArguments {

QString text(const QJsonObject &args, const char *key, QString *refusal)
{
    const QJsonValue v = args.value(QLatin1String(key));
    if (!v.isString() && refusal->isEmpty())
        *refusal = QStringLiteral("\"%1\" is missing or not text").arg(QLatin1String(key));
    return v.toString();
}

qint64 number(const QJsonObject &args, const char *key, qint64 min, qint64 max, QString *refusal)
{
    // A refused number comes back as 0 even when min is above 0, so the value alone does not show
    // the refusal.
    const auto v = HelperProtocol::integer(args.value(QLatin1String(key)), min, max);
    if (!v && refusal->isEmpty())
        *refusal = QStringLiteral("\"%1\" is missing or out of range").arg(QLatin1String(key));
    return v.value_or(0);
}

bool flag(const QJsonObject &args, const char *key, QString *refusal)
{
    const QJsonValue v = args.value(QLatin1String(key));
    if (!v.isBool() && refusal->isEmpty())
        *refusal = QStringLiteral("\"%1\" is missing or not true or false").arg(QLatin1String(key));
    return v.toBool();
}

QByteArray fromBase64(const QString &base64)
{
    // Without the abort option Qt skips characters outside the alphabet and decodes the rest; here
    // one bad character empties the whole result.
    const auto r = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return r ? r.decoded : QByteArray();
}

QString adapterName(const QJsonObject &args, QString *refusal)
{
    const QString name = text(args, "adapter", refusal);
    if (refusal->isEmpty())
        *refusal = NetdChecks::adapterName(name);
    return refusal->isEmpty() ? name : QString();
}

QString l2tpServiceName(const QJsonObject &args, QString *refusal)
{
    const QString name = text(args, "name", refusal);
    if (refusal->isEmpty() && name != QLatin1String("xl2tpd"))
        *refusal = QStringLiteral("the helper starts and stops only the L2TP service (xl2tpd)");
    return refusal->isEmpty() ? name : QString();
}

} // namespace NetdArguments
