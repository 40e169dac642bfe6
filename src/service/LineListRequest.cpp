/*
 * Builds the line list address and feeds the answer, piece by piece, through a LineListReader into
 * a LineList. The address comes from the session's host, language and view string plus the user.
 */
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
    // Each piece is read as it arrives: a hundred thousand lines never stall the window.
    LineListReader reader(profile);
    const bool answered = transport.getInPieces(lineListAddress(session, kind, user, transport),
                                                [&reader](QByteArrayView piece) { reader.read(piece); });
    // A transfer that fails half way drops the lines already read along with the reader. No value
    // differs from an empty list: an answer that holds bytes but no "[name]" line still gives a
    // list, with no areas.
    if (!answered || reader.receivedNothing())
        return std::nullopt;
    return reader.finish();
}
