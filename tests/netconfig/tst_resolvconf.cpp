// DNS through the resolv.conf writer: the real /etc/resolv.conf, bind-mounted from a file of the
// test inside private mount and network namespaces, and a plain file replaced atomically.
#include "netconfig/DnsManager.h"
#include "netconfig/NetworkJournal.h"
#include "netconfig/NetworkRecovery.h"
#include "netconfig/RouteManager.h"
#include "platform/linux/LinuxNetworkAdapters.h"
#include "platform/linux/LinuxRouteTable.h"
#include "platform/linux/ResolvConfFileDnsWriter.h"
#include "support/NetNamespace.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Besides two servers, the text has a comment and a search line, so the byte for byte comparisons
// also notice when a line that names no server is lost or moved.
const QByteArray kOriginal = "# from the network\nsearch lan\nnameserver 192.168.77.1\nnameserver 192.168.77.9\n";

// Counts the writes that reach the file.
class CountingWriter : public ResolvConfFileDnsWriter
{
public:
    using ResolvConfFileDnsWriter::ResolvConfFileDnsWriter;
    // The count goes up before the call is passed on, so it shows each request made of the writer,
    // whatever its result.
    bool setServers(const QString &name, int index, const QStringList &servers) override
    {
        ++writes;
        return ResolvConfFileDnsWriter::setServers(name, index, servers);
    }
    int writes = 0;
};

// An unreadable file gives a marker text instead of nothing, because an empty file is a valid
// expectation in killDuringWrite and the two must not look alike.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The file is truncated and written in place, never replaced. A bind mount is tied to the file
// itself, so /etc/resolv.conf goes on showing what is written here.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool ip(const QString &args)
{
    return NetNamespace::run(QStringLiteral("ip"), args.split(QLatin1Char(' ')));
}

} // namespace

// The namespaces are entered once for the whole program, while the file and the default route are
// set afresh before each test. Both can be left changed by a test that ends early.
class TestResolvConf : public QObject
{
    Q_OBJECT

    QString m_skip;
    QTemporaryDir m_dir;
    // The path of the file that is mounted over /etc/resolv.conf. Both names lead to the same
    // content, so a change through one shows in the other.
    QString m_mounted;

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        m_mounted = m_dir.filePath(QStringLiteral("resolv.conf"));
        // The order counts: the mount comes last and is reached only if the private mount
        // namespace was entered, so the machine's own /etc/resolv.conf is never covered.
        if (!NetNamespace::enterPrivateNetwork(&why) || !NetNamespace::enterPrivateMounts(&why) ||
            !writeAll(m_mounted, kOriginal) ||
            !NetNamespace::bindMount(m_mounted, QStringLiteral("/etc/resolv.conf"), &why)) {
            m_skip = why;
            return;
        }
        QVERIFY(ip(QStringLiteral("link add veth0 type veth peer name veth1")));
        QVERIFY(ip(QStringLiteral("link set veth0 up")));
        QVERIFY(ip(QStringLiteral("addr add 192.168.77.2/24 dev veth0")));
        // The default route is what makes veth0 the adapter whose servers DnsManager reads and
        // changes.
        QVERIFY(ip(QStringLiteral("route add default via 192.168.77.1 dev veth0")));
    }

    void init()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QVERIFY(writeAll(m_mounted, kOriginal));
        // Uses replace because the route may still be there from the test before, where add would
        // fail, or may have been deleted by a block, where it is created again.
        QVERIFY(ip(QStringLiteral("route replace default via 192.168.77.1 dev veth0")));
    }

    void kinds_data()
    {
        QTest::addColumn<bool>("fixedBefore");
        QTest::newRow("servers from the network") << false;
        QTest::newRow("fixed list") << true;
    }

    // Runs one full cycle of reading, changing and restoring, from two starting points: servers
    // that came from the network, and a fixed list set earlier through the same writer.
    void kinds()
    {
        QFETCH(bool, fixedBefore);
        const QString etc = QStringLiteral("/etc/resolv.conf");
        if (fixedBefore)
            QVERIFY(ResolvConfFileDnsWriter().setServers(QString(), 0, {QStringLiteral("202.96.128.86")}));
        const QByteArray before = readAll(etc);

        auto writer = std::make_unique<CountingWriter>();
        // The adapters take over the writer, so a plain pointer is kept for reading the count. It
        // may be used only as long as the adapters live.
        CountingWriter *counter = writer.get();
        LinuxRouteTable table;
        LinuxNetworkAdapters adapters(std::move(writer));
        RouteManager routes(table, nullptr);
        DnsManager dns(adapters, routes, nullptr);
        dns.firstShow(QStringLiteral("2"), QStringLiteral("119.29.29.29,182.254.116.116"));
        QCOMPARE(dns.localadapter(), QStringLiteral("veth0"));
        // The kind is "2" for a fixed list and "3" for servers from the network. The writer must
        // therefore recognise from the file alone that a list was set by hand.
        QCOMPARE(dns.localdnskind(), fixedBefore ? QStringLiteral("2") : QStringLiteral("3"));
        QCOMPARE(dns.localdns(),
                 fixedBefore ? QStringLiteral("202.96.128.86") : QStringLiteral("192.168.77.1,192.168.77.9"));

        dns.applyAfterConnect(QString(), {});
        const QByteArray changed = readAll(etc);
        // The new servers stand together, in the order given, ahead of the search line that was
        // there before.
        QVERIFY2(changed.contains("\nnameserver 119.29.29.29\nnameserver 182.254.116.116\nsearch lan\n"),
                 changed.constData());
        // Parsing the file must yield only the two new servers. The former ones may not remain
        // active beside them, or lookups could still go there.
        QCOMPARE(nameServersOfResolvConf(QString::fromUtf8(changed)),
                 (QStringList{QStringLiteral("119.29.29.29"), QStringLiteral("182.254.116.116")}));

        dns.restorelocaldns();
        QCOMPARE(readAll(etc), before);
        QCOMPARE(readAll(m_mounted), before); // written in place: the bind mount still holds
        // A second restore writes nothing.
        const int writes = counter->writes;
        dns.restorelocaldns();
        QCOMPARE(counter->writes, writes);
        if (fixedBefore) {
            // Clearing the fixed list gives back the file as the network made it, byte for byte.
            QVERIFY(dns.setlocaldns(QStringLiteral("aa")));
            // Compared with the network's text and not with the content saved above, since that
            // still held the fixed list.
            QCOMPARE(readAll(etc), kOriginal);
        }
    }

    void crashLeavesNothingBehind()
    {
        QTemporaryDir state;
        LinuxRouteTable table;
        {
            LinuxNetworkAdapters adapters(std::make_unique<ResolvConfFileDnsWriter>());
            // Declared before the two managers that hold its address, so it outlives them.
            NetworkJournal journal(state.path(), nullptr, nullptr);
            RouteManager routes(table, &journal);
            DnsManager dns(adapters, routes, &journal);
            dns.firstShow(QStringLiteral("2"), QStringLiteral("1.1.1.1"));
            dns.applyAfterConnect(QString(), {});
            QVERIFY(readAll(QStringLiteral("/etc/resolv.conf")).contains("nameserver 1.1.1.1"));
        } // gone without restoring, as in a crash
        // New objects on the same directory, as after a restart. What the settings were before the
        // change can come only from the journal and from resolv.conf.
        LinuxNetworkAdapters adapters(std::make_unique<ResolvConfFileDnsWriter>());
        NetworkJournal leftover(state.path(), nullptr, nullptr);
        QCOMPARE(NetworkRecovery::replay(leftover, table, &adapters, true).dnsRestored, 1);
        QCOMPARE(readAll(QStringLiteral("/etc/resolv.conf")), kOriginal);
    }

    // A kill in the middle of a write: a bind-mounted resolv.conf written in place is left cut
    // short, or the journal's temporary file is left in the state directory. restore-network puts
    // back the file byte for byte and the default route, and removes the leftover.
    void killDuringWrite_data()
    {
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<QByteArray>("afterKill");
        QTest::addColumn<QString>("report");
        QTest::newRow("resolv.conf in place") << QStringLiteral("resolv.conf") << QByteArray()
                                              << QStringLiteral("Routes put back: 1\nRoutes of ours removed: 1\n"
                                                                "DNS settings put back: 1\n");
        // Here the stop comes while the journal is still a temporary file. Changes are made only
        // after they are recorded, so resolv.conf is untouched and there is nothing to undo but
        // the leftover to remove.
        QTest::newRow("journal") << QStringLiteral("network-journal.json.tmp-*") << kOriginal
                                 << QStringLiteral("Nothing to restore.\n");
    }

    void killDuringWrite()
    {
        QFETCH(QString, stopAt);
        const QString cli = TestSupport::programPath("KELVO_CLI");
        if (cli.isEmpty())
            QSKIP("KELVO_CLI is not set (run through ctest)");
        const QDir bin = QFileInfo(cli).dir();
        QTemporaryDir state;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVO_DNS_WRITER"), QStringLiteral("file"));
        // Only the holder gets the library that stops it at a write. The restoring program runs
        // with the plain environment, or it would stop at its own write to the same file.
        QProcessEnvironment stopping = env;
        stopping.insert(QStringLiteral("LD_PRELOAD"), bin.filePath(QStringLiteral("kelvo-stop-at-write.so")));
        stopping.insert(QStringLiteral("KELVO_STOP_AT_WRITE"), stopAt);

        QProcess holder;
        holder.setProcessEnvironment(stopping);
        holder.start(bin.filePath(QStringLiteral("kelvo-netconfig-holder")),
                     {QStringLiteral("--state-dir"), state.path(), QStringLiteral("--direct"),
                      QStringLiteral("198.51.100.7"), QStringLiteral("--set-dns"), QStringLiteral("1.1.1.1")});
        QVERIFY(holder.waitForStarted());
        QByteArray err;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The output is gathered over several rounds, because the word may arrive in
                // pieces. The wait also ends if the holder exits, and the next check then shows
                // what it said.
                err += holder.readAllStandardError();
                return err.contains("stopped") || holder.state() != QProcess::Running;
            },
            20000));
        QVERIFY2(err.contains("stopped"), err.constData());
        holder.kill();
        QVERIFY(holder.waitForFinished());
        // QTEST compares with the column of that name in the current data row: an empty file in
        // one case, the original text in the other.
        QTEST(readAll(QStringLiteral("/etc/resolv.conf")), "afterKill");

        QProcess restore;
        restore.setProcessEnvironment(env);
        restore.start(cli, {QStringLiteral("--state-dir"), state.path(), QStringLiteral("restore-network")});
        QVERIFY(restore.waitForFinished(30000));
        const QString out = QString::fromUtf8(restore.readAllStandardOutput());
        QVERIFY2(restore.exitCode() == 0, qPrintable(out + QString::fromUtf8(restore.readAllStandardError())));
        // The complete output has to match, so an extra line, such as a second route put back,
        // would fail as well.
        QTEST(out, "report");
        QCOMPARE(readAll(QStringLiteral("/etc/resolv.conf")), kOriginal);
        QString routes;
        QVERIFY(NetNamespace::run(QStringLiteral("ip"), {QStringLiteral("route")}, &routes));
        QVERIFY2(routes.contains(QStringLiteral("default via 192.168.77.1 dev veth0")), qPrintable(routes));
        // Hidden files are listed too. Neither the journal nor a temporary file of the killed
        // write may remain in the state directory.
        QCOMPARE(QDir(state.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void plainFileIsReplaced()
    {
        // Outside a bind mount the file is replaced by a rename, and through a symbolic link the
        // target is what changes.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("stub.conf"));
        const QString link = dir.filePath(QStringLiteral("resolv.conf"));
        QVERIFY(writeAll(target, kOriginal));
        QVERIFY(QFile::link(target, link));
        ResolvConfFileDnsWriter writer(link);
        // Servers in a file the writer has not touched count as the network's, and the fixed list
        // is empty.
        QCOMPARE(writer.networkServers(QString(), 0),
                 (QStringList{QStringLiteral("192.168.77.1"), QStringLiteral("192.168.77.9")}));
        QVERIFY(writer.fixedServers(QString(), 0).isEmpty());
        QVERIFY(writer.setServers(QString(), 0, {QStringLiteral("9.9.9.9")}));
        // A rename onto the link's own path would have turned it into a plain file and left
        // stub.conf with the old content.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(writer.fixedServers(QString(), 0), QStringList{QStringLiteral("9.9.9.9")});
        // The network's servers can still be read while a fixed list is in force, so the writer
        // must keep them in the file in a form that is not active.
        QCOMPARE(writer.networkServers(QString(), 0),
                 (QStringList{QStringLiteral("192.168.77.1"), QStringLiteral("192.168.77.9")}));
        // A line break inside a server's text would put a line of its own into the file, here an
        // options line, so the whole list is refused.
        QVERIFY(!writer.setServers(QString(), 0, {QStringLiteral("9.9.9.9\noptions x")}));
        // An empty list means going back to the network's servers, and the target must then equal
        // the original byte for byte.
        QVERIFY(writer.setServers(QString(), 0, {}));
        QCOMPARE(readAll(target), kOriginal);
        QVERIFY(writer.setServers(QString(), 0, {})); // nothing of ours left: nothing to do
        QCOMPARE(readAll(target), kOriginal);
    }
};

QTEST_GUILESS_MAIN(TestResolvConf)
#include "tst_resolvconf.moc"
