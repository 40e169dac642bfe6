/*
 * Keeps on disk what has to be undone on the computer's network, as lists of JSON objects grouped
 * by kind. record() and forget() change the lists in memory and then write the whole file again
 * through save(); the calls for routes, DNS and dials translate their types to and from JSON on
 * top of these two. load() replaces the lists with the file's. A journal without entries has no
 * file. Each file written also names the process that wrote it, which ownerRuns() later checks.
 */
#include "netconfig/NetworkJournal.h"

#include "core/AtomicFile.h"
#include "core/BoundedFile.h"

#include "netconfig/NetconfigLog.h"
#include "platform/ProcessLiveness.h"
#include "platform/ServiceControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kVersion = QStringLiteral("version");
const QString kOwner = QStringLiteral("owner");

} // namespace

QJsonObject NetworkJournal::routeToJson(const RouteRow &r)
{
    QJsonObject o{{QStringLiteral("destination"), r.destination}, {QStringLiteral("mask"), r.mask},
                  {QStringLiteral("nextHop"), r.nextHop},         {QStringLiteral("interfaceIndex"), r.interfaceIndex},
                  {QStringLiteral("metric"), r.metric},           {QStringLiteral("type"), r.type},
                  {QStringLiteral("protocol"), r.protocol},       {QStringLiteral("ours"), r.ours},
                  {QStringLiteral("source"), r.source},           {QStringLiteral("onLink"), r.onLink}};
    // Only where the kernel said: entries of rows without them stay as they were written before.
    if (r.scope >= 0)
        o.insert(QStringLiteral("scope"), r.scope);
    if (!r.metrics.isEmpty()) {
        QJsonObject metrics;
        // JSON keys are text and its numbers are doubles; a double holds each 32-bit value
        // exactly.
        for (auto it = r.metrics.cbegin(); it != r.metrics.cend(); ++it)
            metrics.insert(QString::number(it.key()), static_cast<double>(it.value()));
        o.insert(QStringLiteral("metrics"), metrics);
    }
    return o;
}

RouteRow NetworkJournal::routeFromJson(const QJsonObject &o)
{
    RouteRow r;
    r.destination = o.value(QStringLiteral("destination")).toString();
    r.mask = o.value(QStringLiteral("mask")).toString();
    r.nextHop = o.value(QStringLiteral("nextHop")).toString();
    r.interfaceIndex = o.value(QStringLiteral("interfaceIndex")).toInt();
    r.metric = o.value(QStringLiteral("metric")).toInt();
    // The defaults stand for fields an entry lacks: type 1, as in a fresh netlink route, and scope
    // -1, the negative value for which routeToJson() writes no scope.
    r.type = o.value(QStringLiteral("type")).toInt(1);
    r.protocol = o.value(QStringLiteral("protocol")).toInt();
    r.ours = o.value(QStringLiteral("ours")).toBool();
    r.source = o.value(QStringLiteral("source")).toString();
    r.onLink = o.value(QStringLiteral("onLink")).toBool();
    r.scope = o.value(QStringLiteral("scope")).toInt(-1);
    const QJsonObject metrics = o.value(QStringLiteral("metrics")).toObject();
    for (auto it = metrics.constBegin(); it != metrics.constEnd(); ++it) {
        bool numeric = false;
        const int metric = it.key().toInt(&numeric);
        const double value = it.value().toDouble(-1);
        // A value that is not a number reads as -1 and is dropped by the range check, so the cast
        // to quint32 cannot overflow. Keys outside 1 to 63 or not numeric are skipped, and the
        // rest of the row still counts.
        if (numeric && metric > 0 && metric < 64 && value >= 0 && value <= 0xffffffffu)
            r.metrics.insert(metric, static_cast<quint32>(value));
    }
    return r;
}

// Reads nothing yet: the lists are empty until load() or the first record().
NetworkJournal::NetworkJournal(const QString &directory, ServiceControl *processes, const ProcessLiveness *owners)
    : m_directory(directory)
    , m_processes(processes)
    , m_owners(owners)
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
    return m_kinds.isEmpty();
}

// False with an empty m_problem means there is no journal; false with a text means there is one
// that could not be used. In each false case the lists in memory stay as they were.
bool NetworkJournal::load()
{
    m_problem.clear();
    m_setAside.clear();
    const BoundedFile::Result file = BoundedFile::read(path(), BoundedFile::journalCap);
    if (file.failure == BoundedFile::Failure::Missing)
        return false;
    if (file.failure == BoundedFile::Failure::Unreadable) {
        m_problem = file.error;
        return false;
    }
    // A journal above the cap (none of ours comes near it) reads as empty text: damaged.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCDebug(lcNetconfig) << "journal" << path() << "unreadable:" << error.errorString();
        m_problem = setAside() ? QStringLiteral("the recovery journal %1 is damaged (%2); it was set aside as %3 and "
                                                "nothing was put back")
                                     .arg(path(), error.errorString(), m_setAside)
                               : QStringLiteral("the recovery journal %1 is damaged (%2) and cannot be set aside")
                                     .arg(path(), error.errorString());
        return false;
    }
    const QJsonObject root = doc.object();
    m_kinds.clear();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        // Any other key with an array counts as a kind, so entries of a kind this code does not
        // know survive the next save().
        if (it.key() == kVersion || it.key() == kOwner || !it.value().isArray())
            continue;
        QList<QJsonObject> list;
        for (const QJsonValue &e : it.value().toArray())
            list << e.toObject();
        if (!list.isEmpty())
            m_kinds.insert(it.key(), list);
    }
    const QJsonObject owner = root.value(kOwner).toObject();
    // Without an owner in the file the pid becomes 0, which ownerRuns() takes as not running.
    m_ownerPid = owner.value(QStringLiteral("pid")).toInteger();
    m_ownerMark = owner.value(QStringLiteral("start")).toString();
    return true;
}

bool NetworkJournal::setAside()
{
    // Never over an earlier damaged journal: that one may still be needed too.
    QString target = path() + QStringLiteral(".bad");
    // Tries ".bad", then ".bad.2" up to ".bad.999". If all exist, the rename fails, because
    // QFile::rename does not overwrite, and the damaged journal stays in place.
    for (int n = 2; QFileInfo::exists(target) && n < 1000; ++n)
        target = path() + QStringLiteral(".bad.%1").arg(n);
    if (!QFile::rename(path(), target))
        return false;
    m_setAside = target;
    return true;
}

bool NetworkJournal::save()
{
    // Removing the file is how an empty journal is saved; the next load() then finds it missing
    // and there is nothing to replay.
    if (isEmpty()) {
        if (QFile::exists(path()) && !QFile::remove(path())) {
            qCDebug(lcNetconfig) << "cannot remove the journal" << path();
            return false;
        }
        return true;
    }
    // Whoever writes becomes the owner, also of entries loaded from an earlier run. The start mark
    // goes with the pid because the system uses pids again.
    m_ownerPid = QCoreApplication::applicationPid();
    m_ownerMark = m_owners ? m_owners->startMark(m_ownerPid) : QString();
    QJsonObject root{
        {kVersion, 1},
        {kOwner, QJsonObject{{QStringLiteral("pid"), m_ownerPid}, {QStringLiteral("start"), m_ownerMark}}}};
    for (auto it = m_kinds.constBegin(); it != m_kinds.constEnd(); ++it) {
        QJsonArray list;
        for (const QJsonObject &e : it.value())
            list << e;
        root.insert(it.key(), list);
    }
    QString error;
    if (!AtomicFile::write(path(), QJsonDocument(root).toJson(), 0600, &error)) {
        qCDebug(lcNetconfig) << "cannot write the journal" << path() << error;
        return false;
    }
    return true;
}

// An entry already in the list is not added twice, but the file is written all the same, so true
// means the entry is on disk. After a failed write the entry stays in memory and goes out with the
// next save().
bool NetworkJournal::record(const QString &kind, const QJsonObject &entry)
{
    QList<QJsonObject> &list = m_kinds[kind];
    if (!list.contains(entry))
        list << entry;
    return save();
}

// An entry that is not there counts as forgotten, and nothing is written. After a failed write the
// entry is gone from memory but still in the file, until a later save() succeeds.
bool NetworkJournal::forget(const QString &kind, const QJsonObject &entry)
{
    auto it = m_kinds.find(kind);
    if (it == m_kinds.end() || !it->removeAll(entry))
        return true;
    // isEmpty() looks only at whether there are kinds, so a kind with an empty list would keep the
    // file from being removed.
    if (it->isEmpty())
        m_kinds.erase(it);
    return save();
}

QList<QJsonObject> NetworkJournal::entries(const QString &kind) const
{
    return m_kinds.value(kind);
}

QList<RouteRow> NetworkJournal::deletedRoutes() const
{
    QList<RouteRow> rows;
    for (const QJsonObject &o : entries(kDeletedRoutes))
        rows << routeFromJson(o);
    return rows;
}

QList<RouteRow> NetworkJournal::addedRoutes() const
{
    QList<RouteRow> rows;
    for (const QJsonObject &o : entries(kAddedRoutes))
        rows << routeFromJson(o);
    return rows;
}

QList<JournalDnsEntry> NetworkJournal::dnsEntries() const
{
    QList<JournalDnsEntry> list;
    for (const QJsonObject &o : entries(kDns)) {
        JournalDnsEntry entry;
        entry.adapter = o.value(QStringLiteral("adapter")).toString();
        for (const QJsonValue &s : o.value(QStringLiteral("previous")).toArray())
            entry.previous << s.toString();
        entry.backup = o.value(QStringLiteral("backup")).toString();
        // An entry without an adapter cannot be put back anywhere, so it is left out here, though
        // it stays in the journal.
        if (!entry.adapter.isEmpty())
            list << entry;
    }
    return list;
}

bool NetworkJournal::recordDeletedRoute(const RouteRow &row)
{
    return record(kDeletedRoutes, routeToJson(row));
}

bool NetworkJournal::recordAddedRoute(const RouteRow &row)
{
    return record(kAddedRoutes, routeToJson(row));
}

bool NetworkJournal::recordDns(const QString &adapter, const QStringList &previous, const QString &backup)
{
    // The first record of an adapter wins. Once our servers are set, a second record would store
    // them as the previous ones, and the computer's own would be lost.
    if (hasDns(adapter))
        return save();
    return record(kDns, {{QStringLiteral("adapter"), adapter},
                         {QStringLiteral("previous"), QJsonArray::fromStringList(previous)},
                         {QStringLiteral("backup"), backup}});
}

bool NetworkJournal::hasDns(const QString &adapter) const
{
    for (const JournalDnsEntry &e : dnsEntries()) {
        if (e.adapter == adapter)
            return true;
    }
    return false;
}

bool NetworkJournal::forgetRoute(const QString &kind, const RouteRow &row)
{
    // Compared as rows, so an entry written without the newer fields still matches.
    for (const QJsonObject &o : entries(kind)) {
        // The stored object goes to forget(), not a new one from routeToJson(), since forget()
        // compares the JSON exactly and an older entry may lack fields. It returns at the first
        // match, as the list may not be used further once changed.
        if (routeFromJson(o) == row)
            return forget(kind, o);
    }
    return true;
}

namespace {
const QString kDials = QStringLiteral("dials");
} // namespace

QList<JournalDialEntry> NetworkJournal::dials() const
{
    QList<JournalDialEntry> out;
    for (const QJsonObject &o : entries(kDials)) {
        JournalDialEntry dial;
        dial.pid = o.value(QStringLiteral("pid")).toInteger();
        dial.startMark = o.value(QStringLiteral("start")).toString();
        dial.linkName = o.value(QStringLiteral("linkName")).toString();
        dial.directory = o.value(QStringLiteral("directory")).toString();
        if (!dial.linkName.isEmpty())
            out << dial;
    }
    return out;
}

bool NetworkJournal::recordDial(const JournalDialEntry &dial)
{
    // Clears older entries with this link name first, so a link has one entry, with the latest pid
    // and directory.
    if (!forgetDial(dial.linkName))
        return false;
    return record(kDials, QJsonObject{{QStringLiteral("pid"), dial.pid},
                                      {QStringLiteral("start"), dial.startMark},
                                      {QStringLiteral("linkName"), dial.linkName},
                                      {QStringLiteral("directory"), dial.directory}});
}

bool NetworkJournal::forgetDial(const QString &linkName)
{
    // entries() returns a copy, so forget() may change the journal during the loop. Entries of the
    // same link name all go, each with its own write; the first failed write ends the loop.
    for (const QJsonObject &o : entries(kDials)) {
        if (o.value(QStringLiteral("linkName")).toString() == linkName && !forget(kDials, o))
            return false;
    }
    return true;
}

bool NetworkJournal::forgetDeletedRoute(const RouteRow &row)
{
    return forgetRoute(kDeletedRoutes, row);
}

bool NetworkJournal::forgetAddedRoute(const RouteRow &row)
{
    return forgetRoute(kAddedRoutes, row);
}

bool NetworkJournal::forgetDns(const QString &adapter)
{
    for (const QJsonObject &o : entries(kDns)) {
        // The first match is enough, because recordDns() adds no second entry for an adapter.
        if (o.value(QStringLiteral("adapter")).toString() == adapter)
            return forget(kDns, o);
    }
    return true;
}

bool NetworkJournal::ownerRuns() const
{
    if (m_ownerPid <= 0 || !m_owners)
        return false;
    if (m_ownerPid == QCoreApplication::applicationPid())
        return true;
    // The same pid alone proves nothing, as another process may have it by now. If the journal
    // holds pid 4242 with mark "A" and 4242 now has mark "B", the owner is gone. An empty mark
    // never matches, even when the stored one is empty too.
    const QString mark = m_owners->startMark(m_ownerPid);
    return !mark.isEmpty() && mark == m_ownerMark;
}

void NetworkJournal::removeLeftovers() const
{
    // Works on the whole journal directory; the entries in memory are not touched.
    AtomicFile::removeLeftoversIn(m_directory);
}
