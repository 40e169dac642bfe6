/*
 * Finds the hosts a session will talk to by asking a primary address and, when that gives nothing,
 * a fallback host. The answer's text is cut into fields, and the two account hosts are ordered by
 * which server replied. Results gather in locals and reach the session together at the end.
 */
#include "service/Discovery.h"

#include "core/Session.h"
#include "core/StringLib.h"
#include "core/TextChoice.h"
#include "service/HttpTransport.h"
#include "service/ServicePaths.h"
#include "service/ServiceProfile.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDiscovery, "kelvo.service.discovery", QtWarningMsg)

DiscoveryAnswer DiscoveryAnswer::parse(const QString &netinfo)
{
    // Two levels of cutting: "a-b|2020.5-m-x-y-h|acc|page|f" gives userpeerip "a", latestversion
    // "2020.5", ipshowhost "h" and host "acc". The third and fourth version parts are not read.
    const QStringList fields = split5(netinfo, QStringLiteral("|"));
    const QStringList peers = split5(fields[0], QStringLiteral("-"));
    const QStringList version = split5(fields[1], QStringLiteral("-"));
    DiscoveryAnswer a;
    a.userpeerip = peers[0];
    a.directip = peers[1];
    a.latestversion = version[0];
    a.updatemode = version[1];
    a.ipshowhost = version[4];
    a.host = fields[2];
    a.ipchangeflag = fields[4];
    // "(page)" and "page(note)" both give the page.
    a.downloadurl = split5(split5(fields[3], QStringLiteral("("))[0], QStringLiteral(")"))[0];
    return a;
}

bool runDiscovery(Session &session, const ServiceProfile &profile, const HttpTransport &transport)
{
    QString accounthost;
    QString backuphost;
    QString answer = transport.get(ServicePaths::address(profile.discoveryAddress(), ServicePaths::netcheck)).text;
    DiscoveryAnswer parsed;
    // Only emptiness counts as no answer; any other text is parsed and ends the search.
    if (!answer.isEmpty()) {
        parsed = DiscoveryAnswer::parse(answer);
        accounthost = parsed.host;
        backuphost = profile.fallbackHost;
    } else {
        qCDebug(lcDiscovery) << "no answer from the primary host; asking the fallback host";
        answer = transport.get(ServicePaths::address(profile.fallbackHost, ServicePaths::netcheck)).text;
        if (answer.isEmpty()) {
            qCDebug(lcDiscovery) << "no answer from the fallback host either";
            return false;
        }
        parsed = DiscoveryAnswer::parse(answer);
        // The roles swap here: the fallback host has just replied, so it goes first, and the host
        // it names becomes the backup that postWithRetry turns to.
        accounthost = profile.fallbackHost;
        backuphost = parsed.host;
    }
    // Past the last early return, so a failed run cannot leave a mix of old and new values.
    session.accounthost = accounthost;
    session.backuphost = backuphost;
    session.userpeerip = parsed.userpeerip;
    session.directip = parsed.directip;
    session.latestversion = parsed.latestversion;
    session.updatemode = parsed.updatemode;
    session.ipshowhost = parsed.ipshowhost;
    session.ipchangeflag = parsed.ipchangeflag;
    session.downloadurl = parsed.downloadurl;
    return true;
}

QString networkMessage(int langmode)
{
    return textFor(langmode, QStringLiteral("network quality is poor, please try connecting again or try again later"),
                   QStringLiteral("服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"));
}
