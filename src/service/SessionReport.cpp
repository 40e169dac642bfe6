/*
 * Reports a connection's traffic and online time to the service and reduces the answer to one
 * question: whether the account has too many computers online. The caller supplies the measured
 * values, the session supplies the account and the host, and the profile supplies the answer to
 * compare with. The session is only read and nothing is kept between calls, so acting on the
 * outcome is left to the caller.
 */
#include "service/SessionReport.h"

#include "core/Intervals.h"
#include "core/Session.h"
#include "core/TextChoice.h"
#include "service/HttpTransport.h"
#include "service/ServicePaths.h"
#include "service/ServiceProfile.h"

SessionReportOutcome sendSessionReport(const Session &session, const SessionReportValues &values,
                                       const ServiceProfile &profile, const HttpTransport &transport)
{
    const FormFields fields = {{QStringLiteral("serverip"), values.serverip},
                               {QStringLiteral("userpeerip"), session.userpeerip},
                               {QStringLiteral("clientip"), values.clientip},
                               {QStringLiteral("uniqueid"), values.uniqueid},
                               {QStringLiteral("username"), session.loginuser},
                               {QStringLiteral("xmitdata"), QString::number(values.xmitdata)},
                               {QStringLiteral("recvdata"), QString::number(values.recvdata)},
                               {QStringLiteral("onlinetime"), QString::number(values.onlinetime)}};
    const HttpReply reply = transport.post(ServicePaths::address(session.accounthost, ServicePaths::statuscheck),
                                           fields, Intervals::httpPostTimeout);
    // Checked before the text, so that a failed POST never has its text taken for an answer.
    if (reply.raised)
        return SessionReportOutcome::Failed;
    // The whole text must match: one extra character or a different case makes it Other.
    return reply.text == profile.tooManyOnlineAnswer ? SessionReportOutcome::TooManyOnline
                                                     : SessionReportOutcome::Other;
}

QString tooManyOnlineMessage(int langmode)
{
    return textFor(langmode,
                   QStringLiteral("Your account has been beyond the online computer connection number, please check "
                                  "the previous connection is disconnected"),
                   QStringLiteral("您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开"));
}
