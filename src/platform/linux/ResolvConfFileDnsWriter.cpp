#include "platform/linux/ResolvConfFileDnsWriter.h"

#include "core/AtomicFile.h"

#include "platform/Ipv4.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcResolvConf, "kelvo.platform.dns", QtInfoMsg)

QStringList nameServersOfResolvConf(const QString &text)
{
    static const QRegularExpression line(QStringLiteral("^\\s*nameserver\\s+(\\S+)"));
    QStringList servers;
    for (const QString &l : text.split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        if (m.hasMatch() && Ipv4::parse(m.captured(1)))
            servers << m.captured(1);
    }
    return servers;
}

ResolvConfFileDnsWriter::ResolvConfFileDnsWriter(const QString &path)
    : m_path(path)
{
}

const QString &ResolvConfFileDnsWriter::marker()
{
    static const QString text = QStringLiteral(
        "# Name servers set by kelvo. The lines starting with \"#kelvo-original:\" hold the file as it was.");
    return text;
}

const QString &ResolvConfFileDnsWriter::originalPrefix()
{
    static const QString text = QStringLiteral("#kelvo-original:");
    return text;
}

bool ResolvConfFileDnsWriter::read(Content *content) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        // No file is a valid state: the resolver then asks the local host.
        if (!file.exists()) {
            *content = {};
            return true;
        }
        qCDebug(lcResolvConf) << "cannot read" << m_path << file.errorString();
        return false;
    }
    content->current = QString::fromUtf8(file.readAll());
    const QStringList lines = content->current.split(QLatin1Char('\n'));
    content->ours = !lines.isEmpty() && lines.first() == marker();
    if (!content->ours) {
        content->original = content->current;
        return true;
    }
    QStringList original;
    for (const QString &l : lines) {
        if (l.startsWith(originalPrefix()))
            original << l.mid(originalPrefix().size());
    }
    content->original = original.join(QLatin1Char('\n'));
    return true;
}

bool ResolvConfFileDnsWriter::write(const QString &text) const
{
    // resolv.conf is often a symbolic link; the file it points to is the one to replace.
    const QFileInfo info(m_path);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : m_path;
    const QString path = target.isEmpty() ? m_path : target;
    QString error;
    if (AtomicFile::write(path, text.toUtf8(), 0644, &error))
        return true;
    qCDebug(lcResolvConf) << "cannot replace" << path << error << "- writing it in place";
    // A bind-mounted resolv.conf (containers) cannot be replaced by a rename: write it in place.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCDebug(lcResolvConf) << "cannot write" << file.fileName() << file.errorString();
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    const bool ok = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    if (!ok)
        qCDebug(lcResolvConf) << "writing" << file.fileName() << "failed";
    return ok;
}

QStringList ResolvConfFileDnsWriter::fixedServers(const QString &, int)
{
    Content content;
    if (!read(&content) || !content.ours)
        return {};
    return nameServersOfResolvConf(content.current);
}

QStringList ResolvConfFileDnsWriter::networkServers(const QString &, int)
{
    Content content;
    if (!read(&content))
        return {};
    return nameServersOfResolvConf(content.original);
}

bool ResolvConfFileDnsWriter::setServers(const QString &, int, const QStringList &servers)
{
    Content content;
    if (!read(&content))
        return false;
    if (servers.isEmpty())
        return content.ours ? write(content.original) : true;
    for (const QString &s : servers) {
        if (!Ipv4::parse(s))
            return false;
    }
    QStringList lines{marker()};
    for (const QString &s : servers)
        lines << QStringLiteral("nameserver ") + s;
    // The search domains and options of the original stay in force.
    const QStringList originalLines = content.original.split(QLatin1Char('\n'));
    for (const QString &l : originalLines) {
        const QString t = l.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1Char('#')) && !t.startsWith(QLatin1Char(';')) &&
            !t.startsWith(QLatin1String("nameserver")))
            lines << l;
    }
    for (const QString &l : originalLines)
        lines << originalPrefix() + l;
    return write(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}
