/*
 * Renders a firewall policy to nftables commands and passes them to the nftables module, which is
 * looked up at run time. apply() and remove() both end in run(), and a failure returns false with
 * its reason kept for lastError().
 */
#include "platform/linux/LinuxFirewall.h"

#include "core/LoadableModule.h"
#include "modules/nftables/NftablesModule.h"
#include "platform/FirewallRules.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFirewall, "kelvo.platform.firewall", QtWarningMsg)

bool LinuxFirewall::apply(const FirewallPolicy &policy)
{
    QString error;
    const QString rules = FirewallRules::render(policy, &error);
    // Empty text means rendering failed; returning before run() leaves the kernel's present rules
    // alone.
    if (rules.isEmpty()) {
        m_error = error;
        qCDebug(lcFirewall) << "no rules made:" << error;
        return false;
    }
    return run(rules);
}

bool LinuxFirewall::remove()
{
    return run(FirewallRules::removal());
}

bool LinuxFirewall::run(const QString &commands)
{
    auto *nft = LoadableModule::function<NftablesModule::Run>(NftablesModule::name, NftablesModule::run);
    if (!nft) {
        m_error = QStringLiteral("the nftables module (libkelvo-nftables.so) cannot be loaded");
        return false;
    }
    QString error;
    if (!nft(commands.toUtf8(), &error)) {
        m_error = error;
        qCDebug(lcFirewall) << "nftables refused:" << error;
        return false;
    }
    m_error.clear();
    return true;
}
