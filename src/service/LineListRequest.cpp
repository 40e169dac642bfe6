#include "service/LineListRequest.h"

#include "core/Session.h"
#include "service/HttpTransport.h"
#include "service/LineListReader.h"
#include "service/ServicePaths.h"

QString lineListAddress(const Session &session, LineListKind kind, const QString &user, const HttpTransport &transport)
{
    const char *script = kind == LineListKind::Login ? ServicePaths::vpnlist : ServicePaths::flushvpnlist;
    return ServicePaths::variantAddress(session.accounthost, script, session.langmode) + QStringLiteral("?viewstr=") +
           transport.queryValue(session.viewstr) + QStringLiteral("&&viewuser=") + transport.queryValue(user);
}

std::optional<LineList> fetchLineList(const Session &session, LineListKind kind, const QString &user,
                                      const ServiceProfile &profile, const HttpTransport &transport)
{
    const QString answer = transport.get(lineListAddress(session, kind, user, transport)).text;
    if (answer.isEmpty())
        return std::nullopt;
    return readLineList(answer, profile);
}
