/*
 * Sets and reads an adapter's DNS servers through the resolvconf program. Writing runs the program
 * with one record on its standard input, while reading skips the program and parses the record
 * files kept under /run. The record name ties the two together: the record that setServers writes
 * is the fixed list, and the adapter's other records count as what the network gave.
 */
#include "platform/linux/ResolvconfDnsWriter.h"

#include "core/Ipv4.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcResolvconf, "kelvo.platform.dns", QtInfoMsg)

namespace {

// Debian's resolvconf keeps records in interface/, openresolv in interfaces/.
const QStringList kRecordDirs = {QStringLiteral("/run/resolvconf/interface"),
                                 QStringLiteral("/run/resolvconf/interfaces")};

// The name becomes part of a file path and of a program argument: a slash would lead to another
// directory, and a leading dash could be taken for an option.
bool validInterfaceName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.')) &&
           !name.startsWith(QLatin1Char('-'));
}

QString recordName(const QString &interfaceName)
{
    return interfaceName + QStringLiteral(".kelvo");
}

QStringList serversOfRecord(const QString &dir, const QString &record)
{
    QFile file(dir + QLatin1Char('/') + record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return nameServersOfResolvConf(QString::fromUtf8(file.readAll()));
}

} // namespace

ResolvconfDnsWriter::ResolvconfDnsWriter(const QString &program)
    : m_program(program)
{
}

QString ResolvconfDnsWriter::findProgram()
{
    return QStandardPaths::findExecutable(
        QStringLiteral("resolvconf"),
        {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

QStringList ResolvconfDnsWriter::fixedServers(const QString &interfaceName, int)
{
    if (!validInterfaceName(interfaceName))
        return {};
    for (const QString &dir : kRecordDirs) {
        const QStringList servers = serversOfRecord(dir, recordName(interfaceName));
        // A record that is missing, unreadable or without servers gives an empty list, so the
        // search moves on to the other directory.
        if (!servers.isEmpty())
            return servers;
    }
    return {};
}

QStringList ResolvconfDnsWriter::networkServers(const QString &interfaceName, int)
{
    if (!validInterfaceName(interfaceName))
        return {};
    // Every other record of the adapter (dhclient, NetworkManager, ifupdown…).
    QStringList servers;
    for (const QString &dir : kRecordDirs) {
        // For eth0 the pattern matches eth0.dhclient but also eth0.kelvo, which the check below
        // leaves out.
        const QStringList records = QDir(dir).entryList({interfaceName + QStringLiteral(".*")}, QDir::Files);
        for (const QString &record : records) {
            if (record != recordName(interfaceName))
                servers << serversOfRecord(dir, record);
        }
    }
    return servers;
}

bool ResolvconfDnsWriter::setServers(const QString &interfaceName, int, const QStringList &servers)
{
    if (!validInterfaceName(interfaceName))
        return false;
    QByteArray record;
    for (const QString &s : servers) {
        // The whole list is checked before the program starts, so one bad address leaves the
        // present record as it was.
        if (!Ipv4::parse(s))
            return false;
        record += "nameserver " + s.toLatin1() + '\n';
    }
    QProcess p;
    p.start(m_program, {servers.isEmpty() ? QStringLiteral("-d") : QStringLiteral("-a"), recordName(interfaceName)});
    if (!p.waitForStarted(5000))
        return false;
    p.write(record);
    // The program reads the record up to the end of its input; without this it would wait for more
    // until the time-out below.
    p.closeWriteChannel();
    const bool ok = p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        qCDebug(lcResolvconf) << "resolvconf for" << interfaceName << "failed:" << p.readAllStandardError();
    return ok;
}
