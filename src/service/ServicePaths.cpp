/*
 * Joins host, script name and language suffix into the address of a service script.
 */
#include "service/ServicePaths.h"

namespace ServicePaths {

QString variant(int langmode)
{
    if (langmode == 2)
        return QStringLiteral("_en");
    if (langmode == 3)
        return QStringLiteral("_tw");
    return {};
}

QString address(const QString &host, const char *script)
{
    return QStringLiteral("http://") + host + QStringLiteral("/sysadmin/useradmin/") + QLatin1String(script) +
           QStringLiteral(".php");
}

QString variantAddress(const QString &host, const char *script, int langmode)
{
    return QStringLiteral("http://") + host + QStringLiteral("/sysadmin/useradmin/") + QLatin1String(script) +
           variant(langmode) + QStringLiteral(".php");
}

} // namespace ServicePaths
