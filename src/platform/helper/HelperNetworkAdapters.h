#pragma once

#include "platform/NetworkAdapters.h"

class HelperConnection;

// The adapters and their name servers through the network helper. The helper keeps its own copy
// of what it changed: a put-back always returns what it recorded.
class HelperNetworkAdapters : public NetworkAdapters
{
public:
    explicit HelperNetworkAdapters(HelperConnection &helper);
    QList<AdapterInfo> adapters() override;
    bool setNameServers(const QString &adapterId, const QStringList &servers) override;
    // Only the tunnel of this client's own dial: the helper refuses any other adapter.
    bool setTunnelNameServers(const QString &adapterId, const QStringList &servers) override;
    QString nameServerBackup(const QString &adapterId) override;
    bool restoreNameServers(const QString &adapterId, const QStringList &servers, const QString &backup) override;
    // The helper removes leftovers of its own writes itself.
    void removeLeftovers() override {}
    QString dnsWriterName() const override;

private:
    HelperConnection &m_helper;
};
