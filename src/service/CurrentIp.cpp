/*
 * Posts the login name with a token derived from it and sorts the reply into one of three
 * outcomes, returned by value so that the caller decides what to do with the label.
 */
#include "service/CurrentIp.h"

#include "core/Intervals.h"
#include "core/Version.h"
#include "service/SessionTokens.h"
#include "core/StringLib.h"
#include "core/TextChoice.h"
#include "service/HttpTransport.h"
#include "service/ServicePaths.h"

CurrentIp requestCurrentIp(const CurrentIpRequest &request, const HttpTransport &transport)
{
    CurrentIp result;
    result.secstr = deriveSecstr(request.loginuser);
    const FormFields fields = {{QStringLiteral("secstr"), result.secstr},
                               {QStringLiteral("UserID"), request.loginuser},
                               {QStringLiteral("appname"), QStringLiteral("kelvonet")},
                               {QStringLiteral("appversion"), Version::number}};
    const HttpReply reply = transport.post(ServicePaths::address(request.ipshowhost, ServicePaths::ipshow), fields,
                                           Intervals::httpPostTimeout);
    // Tested before the empty text: only a request that did not raise may clear the label. The
    // kind is still its default, Raised, and secstr is already filled in.
    if (reply.raised)
        return result;
    if (reply.text.isEmpty() || reply.text == QLatin1String("error")) {
        result.kind = CurrentIp::Kind::Cleared;
        return result;
    }
    result.kind = CurrentIp::Kind::Shown;
    result.currentip = split5(reply.text, QStringLiteral(":"))[1];
    result.labelText = composeText(request.langmode,
                                   {TextPiece::fixed(QStringLiteral("Current IP："), QStringLiteral("当前线路IP为：")),
                                    TextPiece::data(result.currentip)});
    return result;
}
