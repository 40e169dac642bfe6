/*
 * Starts the responder program as a child, waits for it to report that it is ready, and reads what
 * it saw from a log file in a temporary directory. The log is read afresh on each query, so tests
 * can ask while the child runs or after it has stopped.
 */
#include "support/IcmpResponder.h"

#include <QDeadlineTimer>
#include <QFile>

IcmpResponder::~IcmpResponder()
{
    stop();
}

QString IcmpResponder::programPath()
{
    return qEnvironmentVariable("KELVO_BUILD_DIR") + QStringLiteral("/bin/icmp-responder");
}

bool IcmpResponder::start(const QStringList &arguments, QString *why)
{
    // Its errors go straight to the test's own error output, which leaves only standard output to
    // search for the ready word.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(programPath(), arguments + QStringList{QStringLiteral("--log"), m_dir.filePath(QStringLiteral("log"))});
    QByteArray output;
    const QDeadlineTimer deadline(10000);
    // Output is collected across reads because the word may arrive in pieces. The loop also ends
    // when the child exits or ten seconds have passed.
    while (!output.contains("ready") && m_process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        m_process.waitForReadyRead(int(deadline.remainingTime()));
        output += m_process.readAllStandardOutput();
    }
    if (output.contains("ready"))
        return true;
    *why = QStringLiteral("icmp-responder (%1) did not come up: %2").arg(programPath(), m_process.errorString());
    // Comes after the reason is composed, since ending the process can change its error string.
    stop();
    return false;
}

void IcmpResponder::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The child gets five seconds to end by itself before it is killed; the last wait collects it
    // either way.
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

QStringList IcmpResponder::requests() const
{
    QFile file(m_dir.filePath(QStringLiteral("log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The log also has a "reply …" line per reply sent.
    QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString &line) { return !line.startsWith(QLatin1String("request ")); });
    return lines;
}

QMap<QString, QString> IcmpResponder::lastRequestTo(const QString &address) const
{
    const QString key = QStringLiteral("dst=") + address;
    const QStringList lines = requests();
    // Searched from the end, so the first match is the latest request.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QStringList fields = it->split(QLatin1Char(' '));
        if (!fields.contains(key))
            continue;
        QMap<QString, QString> values;
        for (const QString &field : fields) {
            const qsizetype equals = field.indexOf(QLatin1Char('='));
            if (equals > 0)
                values.insert(field.left(equals), field.mid(equals + 1));
        }
        values.insert(QStringLiteral("outcome"), fields.last());
        return values;
    }
    return {};
}
