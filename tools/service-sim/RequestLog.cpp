/*
 * Appends each request to a log file as one compact JSON line. Call open first: until it has
 * succeeded with a path, write returns without doing anything.
 */
#include "RequestLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool RequestLog::open(const QString &path, QString *error)
{
    if (path.isEmpty())
        return true;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

void RequestLog::write(const Entry &entry)
{
    if (!m_file.isOpen())
        return;
    QJsonArray form;
    // Pairs in an array, unlike keys of an object, keep their order and repeated names.
    for (const auto &[name, value] : entry.form)
        form.append(QJsonArray{name, value});
    const QJsonObject line{{QStringLiteral("method"), entry.method}, {QStringLiteral("path"), entry.path},
                           {QStringLiteral("query"), entry.query},   {QStringLiteral("userAgent"), entry.userAgent},
                           {QStringLiteral("form"), form},           {QStringLiteral("body"), entry.body},
                           {QStringLiteral("port"), entry.port}};
    // Held only for the file, so lines from concurrent writers cannot mix.
    std::lock_guard lock(m_mutex);
    m_file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    m_file.flush();
}
