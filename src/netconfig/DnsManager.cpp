#include "netconfig/DnsManager.h"

#include "core/Helpers.h"
#include "netconfig/NetconfigLog.h"
#include "netconfig/NetworkJournal.h"
#include "netconfig/RouteManager.h"
#include "platform/NetworkAdapters.h"

namespace {

const QString kClear = QStringLiteral("aa");
const QString kChanged = QStringLiteral("2");
const QString kOwn = QStringLiteral("1");


} // namespace

DnsManager::DnsManager(NetworkAdapters &adapters, RouteManager &routes, NetworkJournal *journal)
    : m_adapters(adapters)
    , m_routes(routes)
    , m_journal(journal)
{
}

void DnsManager::firstShow(const QString &selectdnsindex, const QString &selectdnsvalue)
{
    getlocaldns();
    m_dnschanged = kOwn;
    loadpresetdns(selectdnsindex, selectdnsvalue);
}

void DnsManager::applyAfterConnect(const QString &clientAddress, const QStringList &tunnelServers)
{
    // Servers set before this connection (from the settings window) stay as they are.
    if (m_dnschanged != kOwn) {
        qCDebug(lcNetconfig) << "the DNS is not the computer's own; nothing set for the tunnel";
        m_inForce = {DnsProtection::NotProtected, {}};
        return;
    }
    const DnsInForce wanted = DnsInForce::choose(m_presetdns, tunnelServers);
    if (wanted.protection == DnsProtection::NotProtected) {
        m_inForce = wanted;
        return;
    }
    const QString list = wanted.servers.join(QLatin1Char(','));
    // With a link of its own the tunnel answers every name once it holds the routing domain "~.";
    // the local adapter keeps its servers (it would ask them through itself, outside the tunnel).
    const bool tunnelLinkAlone = wanted.protection == DnsProtection::Tunnel &&
                                 m_adapters.dnsWriterName() == QLatin1String("resolved");
    bool ok = tunnelLinkAlone || setlocaldns(list);
    if (tunnelLinkAlone && tunnelAdapter(clientAddress).isEmpty())
        ok = false;
    ok = setvpndns(list, clientAddress) && ok;
    m_inForce = ok ? wanted : DnsInForce{DnsProtection::NotProtected, {}};
    if (!ok)
        qCDebug(lcNetconfig) << "the tunnel's DNS was not set; look-ups go to the local network's servers";
}

void DnsManager::applyChosenList(const QString &list, const QString &clientAddress)
{
    const bool local = setlocaldns(list);
    const bool tunnel = setvpndns(list, clientAddress);
    if (m_inForce.protection != DnsProtection::Off && local && tunnel)
        m_inForce = DnsInForce::choose(list, {});
}

bool DnsManager::getlocaldns()
{
    m_gwipdef = m_routes.findlocalgateway();
    // Without a gateway there is no local adapter to find.
    if (m_gwipdef.isEmpty())
        return false;
    for (const AdapterInfo &a : m_adapters.adapters()) {
        if (removespaces(a.gateways.value(0)) != m_gwipdef)
            continue;
        m_localadapter = a.id;
        if (!a.nameServers.isEmpty()) {
            m_localdns = a.nameServers.join(QLatin1Char(','));
            m_localdnskind = QStringLiteral("2");
        } else {
            m_localdns = a.dhcpNameServers.join(QLatin1Char(','));
            m_localdnskind = QStringLiteral("3");
        }
        return true;
    }
    qCDebug(lcNetconfig) << "no adapter has the gateway" << m_gwipdef;
    return false;
}

void DnsManager::loadpresetdns(const QString &selectdnsindex, const QString &selectdnsvalue)
{
    if (!selectdnsindex.isEmpty() && selectdnsindex != kOwn)
        m_presetdns = selectdnsvalue;
    else
        m_presetdns.clear();
}

bool DnsManager::writeNameServers(const QString &adapter, const QString &list, bool tunnel)
{
    const QStringList servers = list == kClear ? QStringList() : DnsInForce::serversOf(list);
    if (m_journal && !m_journal->hasDns(adapter)) {
        QStringList previous;
        for (const AdapterInfo &a : m_adapters.adapters()) {
            if (a.id == adapter)
                previous = a.nameServers;
        }
        // With the backup on disk first, a write cut off half-way can still be undone exactly.
        if (!m_journal->recordDns(adapter, previous, m_adapters.nameServerBackup(adapter))) {
            qCDebug(lcNetconfig) << "journal not written; DNS of" << adapter << "left alone";
            return false;
        }
    }
    if (!(tunnel ? m_adapters.setTunnelNameServers(adapter, servers) : m_adapters.setNameServers(adapter, servers))) {
        qCDebug(lcNetconfig) << "writing the DNS of" << adapter << "failed";
        return false;
    }
    return true;
}

bool DnsManager::setlocaldns(const QString &list)
{
    if (list.isEmpty())
        return true;
    if (!m_localadapter.isEmpty() && !writeNameServers(m_localadapter, list, false))
        return false;
    m_dnschanged = kChanged;
    return true;
}

bool DnsManager::setvpndns(const QString &list, const QString &clientAddress)
{
    if (list.isEmpty())
        return true;
    const QString tunnel = tunnelAdapter(clientAddress);
    if (!tunnel.isEmpty() && !writeNameServers(tunnel, list, true))
        return false;
    m_dnschanged = kChanged;
    return true;
}

QString DnsManager::tunnelAdapter(const QString &clientAddress)
{
    // The tunnel adapter carries the client address itself; an exact match, so 10.1.1.5 never
    // picks an adapter of 10.1.1.50.
    const QString address = removespaces(clientAddress);
    if (address.isEmpty())
        return {};
    for (const AdapterInfo &a : m_adapters.adapters()) {
        if (a.addresses.contains(address))
            return a.id;
    }
    return {};
}

void DnsManager::restorelocaldns()
{
    m_inForce = {};
    if (m_dnschanged != kChanged)
        return;
    // Other adapters written (the tunnel's) go back first, newest first; the local adapter last,
    // so where all adapters share one list the computer's own servers are what remains.
    if (m_journal) {
        const QList<JournalDnsEntry> entries = m_journal->dnsEntries();
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            if (it->adapter == m_localadapter)
                continue;
            bool gone = true;
            if (!m_adapters.restoreNameServers(it->adapter, it->previous, it->backup)) {
                // An adapter that went away (the tunnel's) took its servers with it.
                for (const AdapterInfo &a : m_adapters.adapters())
                    gone = gone && a.id != it->adapter;
                qCDebug(lcNetconfig) << "DNS of" << it->adapter << "not put back" << (gone ? "(adapter gone)" : "");
            }
            if (gone)
                m_journal->forgetDns(it->adapter);
        }
    }
    const bool ok = setlocaldns(m_localdnskind == QLatin1String("2") ? m_localdns : kClear);
    if (ok && m_journal && !m_localadapter.isEmpty())
        m_journal->forgetDns(m_localadapter);
    m_dnschanged = kOwn;
}
