#pragma once

#include "platform/linux/DnsWriter.h"

// Rewrites resolv.conf itself. The system has one list for all adapters, so every adapter reports
// and sets the same servers. The rewritten file carries the file as it was in comment lines, so
// removing the fixed list gives back exactly the original, whoever asks and however late.
class ResolvConfFileDnsWriter : public DnsWriter
{
public:
    explicit ResolvConfFileDnsWriter(const QString &path = QStringLiteral("/etc/resolv.conf"));
    QString name() const override { return QStringLiteral("file"); }
    QStringList fixedServers(const QString &interfaceName, int interfaceIndex) override;
    QStringList networkServers(const QString &interfaceName, int interfaceIndex) override;
    bool setServers(const QString &interfaceName, int interfaceIndex, const QStringList &servers) override;
    // The whole file as it is; restoring writes it back exactly (or removes a file that was not there).
    QString backup(const QString &interfaceName, int interfaceIndex) override;
    bool restore(const QString &interfaceName, int interfaceIndex, const QStringList &servers,
                 const QString &backup) override;
    // Temporary files of killed writes next to the file.
    void removeLeftovers() const;

    static const QString &marker();
    static const QString &originalPrefix();

private:
    struct Content {
        bool ours = false;
        QString current;
        QString original; // the file before the program wrote it (the current text when not ours)
    };
    bool read(Content *content) const;
    QString target() const;
    bool write(const QByteArray &bytes) const;

    QString m_path;
};
