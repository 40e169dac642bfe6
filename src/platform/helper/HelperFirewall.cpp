/*
 * Sends the firewall choices, or their removal, to the helper and keeps the reason of a refusal
 * for lastError(). Both methods rewrite that text, so a success clears an earlier reason.
 */
#include "platform/helper/HelperFirewall.h"

#include "platform/helper/HelperConnection.h"
#include "platform/helper/HelperProtocol.h"

using namespace HelperProtocol;

HelperFirewall::HelperFirewall(HelperConnection &helper)
    : m_helper(helper)
{
}

bool HelperFirewall::apply(const FirewallPolicy &policy)
{
    // The tunnel interface's name does not cross: an empty name is sent as false, any other as
    // true.
    const HelperConnection::Answer answer =
        m_helper.call(Op::FirewallApply, {{QStringLiteral("ipv6block"), policy.blockIpv6},
                                          {QStringLiteral("killswitch"), policy.killSwitch},
                                          {QStringLiteral("lan"), policy.allowLan},
                                          {QStringLiteral("tunnel"), !policy.tunnelInterface.isEmpty()},
                                          {QStringLiteral("hosts"), QJsonArray::fromStringList(policy.allowedHosts)}});
    m_error = answer.ok ? QString() : answer.error;
    return answer.ok;
}

bool HelperFirewall::remove()
{
    const HelperConnection::Answer answer = m_helper.call(Op::FirewallRemove);
    m_error = answer.ok ? QString() : answer.error;
    return answer.ok;
}
