/*
 * Formats a failure for display: a host containing a colon gets brackets to set it apart from the
 * port, and without a host the reason stands alone.
 */
#include "service/HttpFailure.h"

QString HttpFailure::hostAndPort() const
{
    if (host.isEmpty())
        return {};
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

QString HttpFailure::text() const
{
    if (kind == Kind::None)
        return {};
    const QString where = hostAndPort();
    return where.isEmpty() ? reason : where + QStringLiteral(": ") + reason;
}
