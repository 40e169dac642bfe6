#pragma once

#include "platform/linux/DnsWriter.h"

// The resolvconf program (Debian's or openresolv): the program's servers for an adapter are one
// record named "<adapter>.kelvo"; deleting the record removes them.
class ResolvconfDnsWriter : public DnsWriter
{
public:
    explicit ResolvconfDnsWriter(const QString &program);
    // Path of the resolvconf program, empty when it is not installed.
    static QString findProgram();
    QString name() const override { return QStringLiteral("resolvconf"); }
    QStringList fixedServers(const QString &interfaceName, int interfaceIndex) override;
    QStringList networkServers(const QString &interfaceName, int interfaceIndex) override;
    bool setServers(const QString &interfaceName, int interfaceIndex, const QStringList &servers) override;

private:
    QString m_program;
};
