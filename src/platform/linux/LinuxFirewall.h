#pragma once

#include "platform/Firewall.h"

// The program's table in the kernel's nftables, through libnftables (the nftables module): each
// apply is one transaction that replaces the whole table, so the rules are never half made.
class LinuxFirewall : public Firewall
{
public:
    bool apply(const FirewallPolicy &policy) override;
    bool remove() override;
    QString lastError() const override { return m_error; }

private:
    bool run(const QString &commands);

    QString m_error;
};
