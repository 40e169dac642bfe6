#pragma once

#include <QFile>
#include <QString>

#include <mutex>
#include <utility>

// One JSON line per request, written and flushed as it arrives, so tests can read the log while
// the simulator runs:
// {"method":"POST","path":"/…","query":"raw query","userAgent":"…","form":[["UserID","demo"],…],
//  "body":"raw body","port":8000}
class RequestLog
{
public:
    // An empty path logs nothing.
    bool open(const QString &path, QString *error);

    struct Entry {
        QString method;
        QString path;
        QString query;
        QString userAgent;
        QList<std::pair<QString, QString>> form;
        QString body;
        int port = 0;
    };
    void write(const Entry &entry);

private:
    QFile m_file;
    std::mutex m_mutex;
};
