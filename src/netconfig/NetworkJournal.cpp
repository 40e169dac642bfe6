#include "netconfig/NetworkJournal.h"

#include "core/AtomicFile.h"
#include "core/BoundedFile.h"

#include "netconfig/NetconfigLog.h"
#include "platform/ServiceControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject routeToJson(const RouteRow &r)
{
    return {{QStringLiteral("destination"), r.destination}, {QStringLiteral("mask"), r.mask},
            {QStringLiteral("nextHop"), r.nextHop},         {QStringLiteral("interfaceIndex"), r.interfaceIndex},
            {QStringLiteral("metric"), r.metric},           {QStringLiteral("type"), r.type},
            {QStringLiteral("protocol"), r.protocol},       {QStringLiteral("ours"), r.ours}};
}

RouteRow routeFromJson(const QJsonObject &o)
{
    RouteRow r;
    r.destination = o.value(QStringLiteral("destination")).toString();
    r.mask = o.value(QStringLiteral("mask")).toString();
    r.nextHop = o.value(QStringLiteral("nextHop")).toString();
    r.interfaceIndex = o.value(QStringLiteral("interfaceIndex")).toInt();
    r.metric = o.value(QStringLiteral("metric")).toInt();
    r.type = o.value(QStringLiteral("type")).toInt(1);
    r.protocol = o.value(QStringLiteral("protocol")).toInt();
    r.ours = o.value(QStringLiteral("ours")).toBool();
    return r;
}

QJsonArray routesToJson(const QList<RouteRow> &rows)
{
    QJsonArray a;
    for (const RouteRow &r : rows)
        a << routeToJson(r);
    return a;
}

QList<RouteRow> routesFromJson(const QJsonValue &v)
{
    QList<RouteRow> rows;
    for (const QJsonValue &e : v.toArray())
        rows << routeFromJson(e.toObject());
    return rows;
}

} // namespace

NetworkJournal::NetworkJournal(const QString &directory, ServiceControl *processes)
    : m_directory(directory)
    , m_processes(processes)
{
}

QString NetworkJournal::fileName()
{
    return QStringLiteral("network-journal.json");
}

QString NetworkJournal::path() const
{
    return QDir(m_directory).filePath(fileName());
}

bool NetworkJournal::isEmpty() const
{
    return m_deleted.isEmpty() && m_added.isEmpty() && m_dns.isEmpty();
}

bool NetworkJournal::load()
{
    const BoundedFile::Result file = BoundedFile::read(path(), BoundedFile::journalCap);
    if (file.failure == BoundedFile::Failure::Missing || file.failure == BoundedFile::Failure::Unreadable)
        return false;
    // A journal above the cap (none of ours comes near it) reads as empty text: damaged.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // Keep what cannot be read for a person to look at, and start clean.
        qCDebug(lcNetconfig) << "journal" << path() << "unreadable:" << error.errorString();
        QFile::remove(path() + QStringLiteral(".bad"));
        QFile::rename(path(), path() + QStringLiteral(".bad"));
        return false;
    }
    const QJsonObject root = doc.object();
    m_deleted = routesFromJson(root.value(QStringLiteral("deletedRoutes")));
    m_added = routesFromJson(root.value(QStringLiteral("addedRoutes")));
    m_dns.clear();
    for (const QJsonValue &e : root.value(QStringLiteral("dns")).toArray()) {
        const QJsonObject o = e.toObject();
        JournalDnsEntry entry;
        entry.adapter = o.value(QStringLiteral("adapter")).toString();
        for (const QJsonValue &s : o.value(QStringLiteral("previous")).toArray())
            entry.previous << s.toString();
        if (!entry.adapter.isEmpty())
            m_dns << entry;
    }
    const QJsonObject owner = root.value(QStringLiteral("owner")).toObject();
    m_ownerPid = owner.value(QStringLiteral("pid")).toInteger();
    m_ownerMark = owner.value(QStringLiteral("start")).toString();
    return true;
}

bool NetworkJournal::save()
{
    if (isEmpty()) {
        if (QFile::exists(path()) && !QFile::remove(path())) {
            qCDebug(lcNetconfig) << "cannot remove the journal" << path();
            return false;
        }
        return true;
    }
    m_ownerPid = QCoreApplication::applicationPid();
    m_ownerMark = m_processes ? m_processes->startMark(m_ownerPid) : QString();
    QJsonArray dns;
    for (const JournalDnsEntry &e : std::as_const(m_dns))
        dns << QJsonObject{{QStringLiteral("adapter"), e.adapter},
                           {QStringLiteral("previous"), QJsonArray::fromStringList(e.previous)}};
    const QJsonObject root{{QStringLiteral("version"), 1},
                           {QStringLiteral("owner"),
                            QJsonObject{{QStringLiteral("pid"), m_ownerPid}, {QStringLiteral("start"), m_ownerMark}}},
                           {QStringLiteral("deletedRoutes"), routesToJson(m_deleted)},
                           {QStringLiteral("addedRoutes"), routesToJson(m_added)},
                           {QStringLiteral("dns"), dns}};
    QString error;
    if (!AtomicFile::write(path(), QJsonDocument(root).toJson(), 0600, &error)) {
        qCDebug(lcNetconfig) << "cannot write the journal" << path() << error;
        return false;
    }
    return true;
}

bool NetworkJournal::recordDeletedRoute(const RouteRow &row)
{
    if (!m_deleted.contains(row))
        m_deleted << row;
    return save();
}

bool NetworkJournal::recordAddedRoute(const RouteRow &row)
{
    if (!m_added.contains(row))
        m_added << row;
    return save();
}

bool NetworkJournal::recordDns(const QString &adapter, const QStringList &previous)
{
    if (!hasDns(adapter))
        m_dns << JournalDnsEntry{adapter, previous};
    return save();
}

bool NetworkJournal::hasDns(const QString &adapter) const
{
    for (const JournalDnsEntry &e : m_dns) {
        if (e.adapter == adapter)
            return true;
    }
    return false;
}

bool NetworkJournal::forgetDeletedRoute(const RouteRow &row)
{
    m_deleted.removeAll(row);
    return save();
}

bool NetworkJournal::forgetDeletedRoutes()
{
    m_deleted.clear();
    return save();
}

bool NetworkJournal::forgetAddedRoutes(const QString &destination)
{
    m_added.removeIf([&](const RouteRow &r) { return r.destination == destination; });
    return save();
}

bool NetworkJournal::forgetDns(const QString &adapter)
{
    m_dns.removeIf([&](const JournalDnsEntry &e) { return e.adapter == adapter; });
    return save();
}

bool NetworkJournal::ownerRuns() const
{
    if (m_ownerPid <= 0 || !m_processes)
        return false;
    if (m_ownerPid == QCoreApplication::applicationPid())
        return true;
    const QString mark = m_processes->startMark(m_ownerPid);
    return !mark.isEmpty() && mark == m_ownerMark;
}
