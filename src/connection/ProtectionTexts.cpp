/*
 * Builds the protection messages in the language picked by the mode number, either as one fixed
 * text or as a fixed opening followed by a reason.
 */
#include "connection/ProtectionTexts.h"

#include "core/TextChoice.h"

namespace ProtectionTexts {

QString blockedStatus(int m)
{
    return textFor(m, QStringLiteral("Blocked: waiting for the tunnel"), QStringLiteral("已断网：等待隧道连接"));
}

QString killSwitchUnavailable(int m, const QString &why)
{
    // The reason is a data piece with one wording, so it reads the same after the English and the
    // Chinese opening.
    return composeText(m,
                       {TextPiece::fixed(QStringLiteral("The kill switch cannot be set up, so nothing was dialled: "),
                                         QStringLiteral("无法启用断网保护，未拨号：")),
                        TextPiece::data(why)});
}

QString ipv6Unprotected(int m, const QString &why)
{
    return composeText(m, {TextPiece::fixed(QStringLiteral("IPv6 leak protection is not in force: "),
                                            QStringLiteral("IPv6防泄漏保护未生效：")),
                           TextPiece::data(why)});
}

} // namespace ProtectionTexts
