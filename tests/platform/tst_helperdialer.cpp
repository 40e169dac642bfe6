// The dialer through the network helper: kelvo-netd (as root, in a private network namespace)
// runs the fake pppd, and what its dialer saw behind a failed dial reaches the client with the
// error code, for a dial that ended and for one that could not start.
#include "core/Wait.h"
#include "platform/helper/HelperConnection.h"
#include "platform/helper/HelperDialer.h"
#include "support/NetNamespace.h"
#include "support/NetdTestBed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Starts kelvo-netd once with an environment that makes PPP dials fail, then dials through
// HelperDialer over the helper's socket and compares the cause that arrives with the error code.
// The private network is entered before the helper starts, so that the helper inherits it. If the
// programs or the namespace are not to be had, m_skip keeps the reason and the test is skipped. An
// L2TP dial starts and then ends, so its cause is read from the status; a PPTP dial does not
// start, so its cause is read from the last error.
class TestHelperDialer : public QObject
{
    Q_OBJECT

    QString m_skip;
    QTemporaryDir m_dir;
    QString m_bin;
    QProcess m_helper;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Returns -1 when the entry or the credentials are not taken, which neither a started dial (0)
    // nor the expected 633 can be mistaken for.
    static int dialEntry(HelperDialer &dialer, DialProtocol protocol, DialHandle *handle)
    {
        DialEntry entry;
        entry.name = QStringLiteral("1218063011");
        entry.server = QStringLiteral("203.0.113.10");
        entry.protocol = protocol;
        if (dialer.writeEntry(entry) != 0 || dialer.setCredentials(entry.name, {"alice", "Pa55-w0rd!"}) != 0)
            return -1;
        return dialer.dial(entry.name, handle);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        m_bin = QDir(qEnvironmentVariable("KELVO_BUILD_DIR")).absoluteFilePath(QStringLiteral("bin"));
        if (!QFileInfo(m_bin + QStringLiteral("/kelvo-netd")).isExecutable() ||
            !QFileInfo(m_bin + QStringLiteral("/fake-pppd")).isExecutable())
            m_skip = QStringLiteral("kelvo-netd or fake-pppd is not built (run through ctest)");
        else if (!NetNamespace::enterPrivateNetwork(&why))
            m_skip = why;
        // Returning here leaves the helper unstarted; init() then skips the test, and
        // cleanupTestCase() finds no process to stop.
        if (!m_skip.isEmpty())
            return;
        // A kernel without PPP, and no pptp: the helper's dialer fails both ways.
        QFile fixture(path(QStringLiteral("fixture")));
        QVERIFY(fixture.open(QIODevice::WriteOnly));
        // The account matches the credentials in dialEntry(), so the dial ends because of the
        // no-kernel failure and not because of a refused password.
        fixture.write("account alice Pa55-w0rd!\nfail no-kernel\n");
        fixture.close();
        // The fake behaves as xl2tpd when it is called by that name, hence a link and not just a
        // second path to the same program.
        QFile::link(m_bin + QStringLiteral("/fake-pppd"), path(QStringLiteral("xl2tpd")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKE_PPPD_FIXTURE"), path(QStringLiteral("fixture")));
        env.insert(QStringLiteral("KELVO_PPPD"), m_bin + QStringLiteral("/fake-pppd"));
        // Nothing is ever created at this path, and that is what makes the PPTP dial fail before
        // it starts.
        env.insert(QStringLiteral("KELVO_PPTP"), path(QStringLiteral("no-pptp")));
        env.insert(QStringLiteral("KELVO_XL2TPD"), path(QStringLiteral("xl2tpd")));
        env.insert(QStringLiteral("KELVO_RUNTIME_DIR"), path(QStringLiteral("run")));
        QByteArray log;
        QVERIFY2(NetdTestBed::startListening(m_helper, m_bin,
                                             {QStringLiteral("--socket"), path(QStringLiteral("netd/socket")),
                                              QStringLiteral("--state-dir"), path(QStringLiteral("netd-state"))},
                                             env, &log),
                 log.constData());
    }

    void init()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
    }

    void cleanupTestCase()
    {
        // The helper is asked to end and given ten seconds, while the temporary directory with its
        // socket and state still exists.
        if (m_helper.state() != QProcess::NotRunning) {
            m_helper.terminate();
            m_helper.waitForFinished(10000);
        }
    }

    void causeCrossesTheHelper()
    {
        HelperConnection connection(path(QStringLiteral("netd/socket")));
        QString why;
        QVERIFY2(connection.open(&why), qPrintable(why));
        HelperDialer dialer(connection);

        // L2TP: our xl2tpd starts pppd, which finds no PPP in the kernel.
        DialHandle handle = 0;
        QCOMPARE(dialEntry(dialer, DialProtocol::L2tp, &handle), 0);
        // A successful start only means that the dial is under way, so the outcome has to be
        // waited for before the cause is read.
        QVERIFY(Wait::until([&] { return dialer.status(handle).state != DialState::Pending; }, 15000));
        const DialStatus ended = dialer.status(handle);
        QCOMPARE(ended.state, 633);
        QCOMPARE(int(ended.cause.kind), int(DialCause::Kind::NoKernelPpp));
        QCOMPARE(ended.cause.status, 4);
        QCOMPARE(ended.cause.line, QStringLiteral("Couldn't open the /dev/ppp device: No such file or directory"));
        QVERIFY(dialer.hangUp(handle, 3000));

        // PPTP: pptp is not there, so the dial does not start.
        QCOMPARE(dialEntry(dialer, DialProtocol::Pptp, &handle), 633);
        const DialCause missing = dialer.lastErrorCause();
        QCOMPARE(int(missing.kind), int(DialCause::Kind::ProgramMissing));
        QCOMPARE(missing.program, QStringLiteral("pptp"));
        // The path is the one given in the helper's environment, which shows that the cause was
        // filled in on the helper's side and came across whole.
        QCOMPARE(missing.path, path(QStringLiteral("no-pptp")));
        connection.release();
    }
};

QTEST_GUILESS_MAIN(TestHelperDialer)
#include "tst_helperdialer.moc"
