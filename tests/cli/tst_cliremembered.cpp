/*
 * Checks that kelvo-cli can log in from what was remembered in a state directory and that the
 * stored hive keeps its exact bytes. Each test slot makes its own temporary state directory, fills
 * it in-process when it needs remembered values, and hands it to cli() as --state-dir. userHive()
 * reads the raw user.reg so that the bytes before and after a run can be compared. The simulator
 * and its profile are shared by the slots.
 */
#include "account/LoginFlow.h"
#include "app/EngineAssembly.h"
#include "platform/factory/PlatformFactory.h"
#include "settings/Settings.h"
#include "support/CliProcess.h"
#include "support/RecordingPresenter.h"
#include "support/SimServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// kelvo-cli logs in with what the login window remembered, and leaves it as it was.
class CliRememberedTest : public QObject
{
    Q_OBJECT

    SimServer m_sim;
    QTemporaryDir m_dir;
    QString m_profile;

    CliResult cli(const QString &stateDir, const QStringList &args, const QByteArray &input = {})
    {
        return runKelvoCli(
            QStringList{u"--profile"_qs, m_profile, u"--platform"_qs, u"sim"_qs, u"--state-dir"_qs, stateDir} + args, input);
    }

    // A hive that cannot be opened reads as empty, the same as a missing one, so callers first
    // check that the bytes they compare against hold something expected.
    static QByteArray userHive(const QString &stateDir)
    {
        QFile file(QDir(stateDir).filePath(u"user.reg"_qs));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        m_profile = m_dir.filePath(u"client.profile"_qs);
        QFile file(m_profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_sim.clientProfile().toText().toUtf8());
    }

    void usesTheRememberedPasswordAndKeepsTheWindowsChoices()
    {
        QTemporaryDir state;
        {
            // The login window remembers the name, the password and English.
            ProgramOptions options;
            // The same profile and state directory that cli() passes on the command line, so the
            // window and kelvo-cli work on the same hive. The enclosing block destroys the engine
            // before the hive is read and the first run starts.
            options.profile = m_sim.clientProfile();
            options.platform = {PlatformKind::Sim, state.path()};
            RecordingPresenter messages;
            EngineAssembly engine({options, &messages, nullptr, nullptr});
            LoginFlow window(engine.app(), engine.service(), engine.settings());
            window.loadRemembered();
            window.selectLang(1);
            window.setUser(u"demo"_qs);
            window.setPassword(u"demo123"_qs);
            window.setChkpass(true);
            window.logIn();
            QVERIFY2(engine.session().loggedin, qPrintable(messages.texts().join(u'\n')));
        }
        const QByteArray remembered = userHive(state.path());
        // Guards the comparisons below: without it, two unreadable hives would compare equal as
        // empty arrays.
        QVERIFY(remembered.contains("savelang"));

        // No --password-stdin and no --lang: the remembered password and language.
        CliResult run = cli(state.path(), {u"lines"_qs, u"--user"_qs, u"demo"_qs});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.outLines().value(0), u"[Telecom]"_qs);
        QCOMPARE(userHive(state.path()), remembered);

        // Another language and a typed password log in without being remembered either.
        run = cli(state.path(), {u"lines"_qs, u"--user"_qs, u"demo"_qs, u"--lang"_qs, u"zh"_qs, u"--password-stdin"_qs},
                  "demo123\n");
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.outLines().value(0), u"[电信线路]"_qs);
        QCOMPARE(userHive(state.path()), remembered);
    }

    // A read-only command writes no hive: none is made in a fresh state directory, and a damaged
    // one keeps its bytes while every readable value (name, password, language) is still used.
    void readingLeavesTheHivesUntouched()
    {
        QTemporaryDir state;
        CliResult run = cli(state.path(), {u"lines"_qs, u"--user"_qs, u"demo"_qs, u"--password-stdin"_qs}, "demo123\n");
        QVERIFY2(run.status == 0, qPrintable(run.err));
        // The trailing star also catches names that go on after .reg, such as user.reg.tmp, so a
        // leftover temporary or backup file would fail here too.
        QCOMPARE(QDir(state.path()).entryList({u"*.reg*"_qs}, QDir::Files), QStringList());

        {
            const std::unique_ptr<Platform> platform = createPlatform({PlatformKind::Sim, state.path()});
            Settings settings(*platform->registry, *platform->secrets);
            // The 1 is the language, as in selectLang(1) above: the run below gives no --lang and
            // must print the English [Telecom].
            settings.saveLoginChoices(true, 1, u"demo"_qs, u"demo123"_qs);
        }
        QByteArray damaged = userHive(state.path());
        // If this text were absent, the next replace would change nothing and the test would pass
        // on an undamaged hive.
        QVERIFY(damaged.contains("\nend\n"));
        // Puts a line without an equals sign, a section header without its bracket and a value
        // under that header just before the closing end.
        damaged.replace("\nend\n", "\nbroken line\n[unclosed\nlost = dword:1\nend\n");
        // Adds a value with a malformed percent escape ahead of each section that starts with
        // [Software, so there is damage before the remembered values as well as after them.
        damaged.replace("[Software", "garbage = string:%ZZ\n[Software");
        QFile file(QDir(state.path()).filePath(u"user.reg"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        // The QFile object lives until the slot ends, so it is closed here to put the damaged
        // bytes on disk before kelvo-cli reads them.
        file.close();

        run = cli(state.path(), {u"lines"_qs, u"--user"_qs, u"demo"_qs});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.outLines().value(0), u"[Telecom]"_qs);
        QCOMPARE(userHive(state.path()), damaged);
        QCOMPARE(QDir(state.path()).entryList({u"*.reg*"_qs}, QDir::Files), QStringList{u"user.reg"_qs});
    }

    void noPasswordFailsBeforeAnyRequest()
    {
        QTemporaryDir state;
        // Earlier slots have already made requests to the shared simulator, so the check is for an
        // unchanged count, not for zero.
        const qsizetype before = m_sim.requests().size();
        const CliResult run = cli(state.path(), {u"lines"_qs, u"--user"_qs, u"demo"_qs});
        QCOMPARE(run.status, 2); // a usage error
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(u"--password-stdin"_qs), qPrintable(run.err));
        QCOMPARE(m_sim.requests().size(), before);
    }
};

QTEST_MAIN(CliRememberedTest)
#include "tst_cliremembered.moc"
