/*
 * Puts name servers into a resolv.conf file and can bring the earlier text back, because that text
 * stays in the file as prefixed comment lines below a marker. read() splits the file into what is
 * in force and what was there before, and setServers(), fixedServers() and networkServers() build
 * on that split, so setting servers twice still keeps the first original. backup() and restore()
 * go by the raw bytes instead. New content goes through write(), which replaces the file
 * atomically or, failing that, overwrites it in place.
 */
#include "platform/linux/ResolvConfFileDnsWriter.h"

#include "core/AtomicFile.h"

#include "core/Ipv4.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <optional>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcResolvConf, "kelvo.platform.dns", QtInfoMsg)

namespace {

// Forms of a backup: the file's text, its bytes in base64, or no file at all.
const QString kTextPrefix = QStringLiteral("text:");
const QString kBase64Prefix = QStringLiteral("base64:");
const QString kAbsent = QStringLiteral("absent");

} // namespace

QStringList nameServersOfResolvConf(const QString &text)
{
    // The anchor leaves out commented lines, among them the originals stored behind our prefix, so
    // a marked file yields just the servers in force. Addresses that are not IPv4 are dropped.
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
    // The marker counts only as the very first line. A file that another program has rewritten
    // without it is taken whole as the new original.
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

QString ResolvConfFileDnsWriter::target() const
{
    // resolv.conf is often a symbolic link; the file it points to is the one to replace.
    const QFileInfo info(m_path);
    // canonicalFilePath() is empty for a link whose target does not exist; the link's own path is
    // used then.
    const QString target = info.isSymLink() ? info.canonicalFilePath() : m_path;
    return target.isEmpty() ? m_path : target;
}

bool ResolvConfFileDnsWriter::write(const QByteArray &bytes) const
{
    const QString path = target();
    QString error;
    if (AtomicFile::write(path, bytes, 0644, &error))
        return true;
    qCDebug(lcResolvConf) << "cannot replace" << path << error << "- writing it in place";
    // A bind-mounted resolv.conf (containers) cannot be replaced by a rename: write it in place.
    // A kill in the middle leaves it cut short; the recovery journal holds the backup by then.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCDebug(lcResolvConf) << "cannot write" << file.fileName() << file.errorString();
        return false;
    }
    // QFile buffers, so the byte count alone proves little: flush() hands the data to the kernel
    // and fsync() waits until it is stored.
    const bool ok = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    if (!ok)
        qCDebug(lcResolvConf) << "writing" << file.fileName() << "failed";
    return ok;
}

QString ResolvConfFileDnsWriter::backup(const QString &, int)
{
    QFile file(m_path);
    // restore() deletes the file on "absent", so that is returned only when nothing bears the
    // name. exists() follows links and misses a dangling one, hence the second test. An unreadable
    // file or a dangling link gives an empty backup, for which restore() falls back to
    // setServers().
    if (!file.open(QIODevice::ReadOnly))
        return file.exists() || QFileInfo(m_path).isSymLink() ? QString() : kAbsent;
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf8(bytes);
    // The file goes back byte for byte, so text that is not clean UTF-8 is kept as base64.
    return text.toUtf8() == bytes ? kTextPrefix + text : kBase64Prefix + QString::fromLatin1(bytes.toBase64());
}

bool ResolvConfFileDnsWriter::restore(const QString &name, int index, const QStringList &servers, const QString &backup)
{
    if (backup.isEmpty())
        return setServers(name, index, servers);
    QFile file(m_path);
    if (backup == kAbsent) {
        if (file.exists() && !file.remove())
            qCDebug(lcResolvConf) << "cannot remove" << m_path << file.errorString();
        return !file.exists();
    }
    QByteArray wanted;
    if (backup.startsWith(kTextPrefix))
        wanted = backup.mid(kTextPrefix.size()).toUtf8();
    else if (backup.startsWith(kBase64Prefix))
        wanted = QByteArray::fromBase64(backup.mid(kBase64Prefix.size()).toLatin1());
    else
        return false;
    // nullopt keeps a file that cannot be opened apart from an empty one: for the backup "text:"
    // the wanted bytes are empty, and a missing file must still be written.
    const auto current = [&] {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(f.readAll()) : std::nullopt;
    };
    if (current() == wanted)
        return true;
    // Done only when the file reads back as it was.
    return write(wanted) && current() == wanted;
}

void ResolvConfFileDnsWriter::removeLeftovers() const
{
    AtomicFile::removeLeftovers(m_path);
    if (target() != m_path)
        AtomicFile::removeLeftovers(target());
}

QStringList ResolvConfFileDnsWriter::fixedServers(const QString &, int)
{
    Content content;
    // Servers in a file without our marker count as the network's and come from networkServers().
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
    // An empty list means going back to the original; a file without our marker already is that,
    // so nothing is written.
    if (servers.isEmpty())
        return content.ours ? write(content.original.toUtf8()) : true;
    // Every address is checked before anything is written, so one bad entry leaves the file as it
    // was.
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
    // Empty lines are stored too, which keeps the final newline: "search lan\n" splits into
    // "search lan" and "", becomes two prefixed lines, and read() joins them to the same text.
    for (const QString &l : originalLines)
        lines << originalPrefix() + l;
    return write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}
