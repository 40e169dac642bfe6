/*
 * Condenses the file system's events on a hive file and its folder into one signal: each event
 * restarts a single-shot timer, and its expiry emits changed().
 */
#include "settings/HiveWatch.h"

#include "core/Intervals.h"
#include "settings/SettingsLog.h"

#include <QDir>
#include <QFileInfo>

HiveWatch::HiveWatch(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(Intervals::scaled(Intervals::settingsStoreSettle));
    connect(&m_settle, &QTimer::timeout, this, &HiveWatch::settled);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &HiveWatch::touched);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &HiveWatch::touched);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder) || !m_watcher.addPath(folder))
        qCDebug(lcSettings) << "changes of" << path << "by other programs are not seen: cannot watch" << folder;
    if (QFileInfo::exists(path))
        m_watcher.addPath(path);
}

void HiveWatch::touched()
{
    // Starting a running timer restarts it, so the wait counts from the last event of a burst.
    m_settle.start();
}

void HiveWatch::settled()
{
    // A file replaced by a rename is a new file: its watch goes with the old one.
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
    // Emitted without comparing contents, and even when the file is gone; the receiver must find
    // out what differs.
    Q_EMIT changed();
}
