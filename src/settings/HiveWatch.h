#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Says when a settings hive file may have changed, whoever wrote it. Every writer of ours
// replaces the file (a new file renamed over the old one), which only the folder's watch sees; an
// edit in place is seen by the file's own watch. A burst of events is told once, after it settles.
class HiveWatch : public QObject
{
    Q_OBJECT
public:
    // Watches path (the folder is made when it is missing, as the first write would).
    explicit HiveWatch(const QString &path, QObject *parent = nullptr);

Q_SIGNALS:
    void changed();

private:
    void touched();
    void settled();

    QString m_path;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};
