/*
 * Lists the adapters and reads or changes their name servers by asking the helper each time;
 * nothing is cached here. Results go through Qt's lenient conversions, so one of the wrong type
 * becomes an empty list, an empty string or false, and no reason is kept for the caller.
 */
#include "platform/helper/HelperNetworkAdapters.h"

#include "platform/helper/HelperConnection.h"
#include "platform/helper/HelperProtocol.h"

using namespace HelperProtocol;

HelperNetworkAdapters::HelperNetworkAdapters(HelperConnection &helper)
    : m_helper(helper)
{
}

QList<AdapterInfo> HelperNetworkAdapters::adapters()
{
    QList<AdapterInfo> list;
    // adapterFromJson() rejects nothing: a malformed element still yields an entry, with empty
    // texts and interface index 0.
    for (const QJsonValue &v : m_helper.call(Op::Adapters).result.toArray())
        list << adapterFromJson(v);
    return list;
}

bool HelperNetworkAdapters::setNameServers(const QString &adapterId, const QStringList &servers)
{
    return m_helper
        .call(Op::SetNameServers,
              {{QStringLiteral("adapter"), adapterId}, {QStringLiteral("servers"), QJsonArray::fromStringList(servers)}})
        .result.toBool();
}

// Takes the same arguments as setNameServers() but sends its own operation, which is how the
// helper can tell the two apart.
bool HelperNetworkAdapters::setTunnelNameServers(const QString &adapterId, const QStringList &servers)
{
    return m_helper
        .call(Op::SetTunnelNameServers,
              {{QStringLiteral("adapter"), adapterId}, {QStringLiteral("servers"), QJsonArray::fromStringList(servers)}})
        .result.toBool();
}

QString HelperNetworkAdapters::nameServerBackup(const QString &adapterId)
{
    return m_helper.call(Op::NameServerBackup, {{QStringLiteral("adapter"), adapterId}}).result.toString();
}

bool HelperNetworkAdapters::restoreNameServers(const QString &adapterId, const QStringList &servers,
                                               const QString &backup)
{
    // The backup stays here: the helper puts back its own record, never text a client sends.
    Q_UNUSED(backup);
    return m_helper
        .call(Op::RestoreNameServers,
              {{QStringLiteral("adapter"), adapterId}, {QStringLiteral("servers"), QJsonArray::fromStringList(servers)}})
        .result.toBool();
}

QString HelperNetworkAdapters::dnsWriterName() const
{
    return m_helper.call(Op::DnsWriterName).result.toString();
}
