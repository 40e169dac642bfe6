#pragma once

#include "platform/Firewall.h"

class HelperConnection;

// The table through kelvo-netd. The helper makes the rules itself from this connection's own
// facts (the tunnel of its dial, the servers it dialled); what crosses is the user's choices, whether
// a tunnel is up, and the hosts the client names (single IPv4 addresses, bounded in number).
class HelperFirewall : public Firewall
{
public:
    explicit HelperFirewall(HelperConnection &helper);

    bool apply(const FirewallPolicy &policy) override;
    bool remove() override;
    QString lastError() const override { return m_error; }

private:
    HelperConnection &m_helper;
    QString m_error;
};
