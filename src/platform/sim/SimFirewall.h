#pragma once

#include "platform/Firewall.h"
#include "platform/FirewallRules.h"

// The simulated table: the rules the real backend would hand nftables, kept as text, so tests and
// the demo see what a policy makes.
class SimFirewall : public Firewall
{
public:
    bool apply(const FirewallPolicy &policy) override
    {
        if (m_refuse) {
            m_error = QStringLiteral("the simulated firewall refuses rules");
            return false;
        }
        const QString rules = FirewallRules::render(policy, &m_error);
        if (rules.isEmpty())
            return false;
        m_rules = rules;
        m_policy = policy;
        m_present = true;
        return true;
    }
    bool remove() override
    {
        m_present = false;
        m_rules.clear();
        m_policy = {};
        return true;
    }
    QString lastError() const override { return m_error; }

    // The scripting side.
    bool present() const { return m_present; }
    QString rules() const { return m_rules; }
    const FirewallPolicy &policy() const { return m_policy; }
    void setRefuse(bool refuse) { m_refuse = refuse; }

private:
    bool m_present = false;
    bool m_refuse = false;
    QString m_rules;
    FirewallPolicy m_policy;
    QString m_error;
};
