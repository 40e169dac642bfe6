#include "platform/factory/PlatformFactory.h"
#include "settings/Settings.h"
#include "support/CliProcess.h"
#include "support/SimServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <functional>
#include <unistd.h>

// kelvo-cli connect on the simulated platform with the demo world: the service simulator hands
// out the line credentials the world's servers accept.
class CliConnectTest : public QObject
{
    Q_OBJECT

    SimServer m_sim;
    QTemporaryDir m_dir;
    QString m_profile;

    // The demo world with changes, written beside the profile.
    QString worldWith(const QString &name, const std::function<void(QJsonObject &)> &change) const
    {
        QFile demo(SimServer::demoWorldPath());
        demo.open(QIODevice::ReadOnly);
        QJsonObject world = QJsonDocument::fromJson(demo.readAll()).object();
        change(world);
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(world).toJson());
        return path;
    }

    static QProcessEnvironment environment(const char *scale = "0.01")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVO_TIME_SCALE"), QLatin1String(scale));
        return env;
    }

    static bool writeProfile(const SimServer &sim, const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(sim.clientProfile().toText().toUtf8()) > 0;
    }

    QStringList connectArgs(const QString &stateDir, const QString &line, const QString &world = SimServer::demoWorldPath(),
                            const QString &profile = {}) const
    {
        return {QStringLiteral("--profile"), profile.isEmpty() ? m_profile : profile, QStringLiteral("--platform"),
                QStringLiteral("sim"), QStringLiteral("--state-dir"), stateDir, QStringLiteral("--sim-world"), world,
                QStringLiteral("connect"), QStringLiteral("--user"), QStringLiteral("demo"),
                QStringLiteral("--password-stdin"), QStringLiteral("--lang"), QStringLiteral("en"),
                QStringLiteral("--area"), QStringLiteral("Telecom"), QStringLiteral("--line"), line};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        m_sim.setWorldFile(SimServer::demoWorldPath());
        QVERIFY2(m_sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error),
                 qPrintable(error));
        m_profile = m_dir.filePath(QStringLiteral("client.profile"));
        QVERIFY(writeProfile(m_sim, m_profile));
    }

    // Connected with the local network blocked and a preset DNS (so routes and DNS change), the
    // running command answers status; SIGTERM puts everything back and ends with 0.
    void connectsAndSigtermRestores()
    {
        QTemporaryDir state;
        {
            auto platform = createPlatform({PlatformKind::Sim, state.path()});
            Settings settings(*platform->registry, *platform->secrets);
            settings.setFlag(Settings::Flag::stoplocalcheck, true);
            settings.setText(Settings::Text::selectdnsindex, QStringLiteral("2"));
            settings.setText(Settings::Text::selectdnsvalue, QStringLiteral("119.29.29.29,182.254.116.116"));
        }
        QProcess cli;
        cli.setProcessEnvironment(environment());
        cli.start(TestSupport::programPath("KELVO_CLI"), connectArgs(state.path(), QStringLiteral("Shanghai 01")));
        cli.write("demo123\n");
        cli.closeWriteChannel();
        QString out;
        const auto seen = [&](const QString &text) {
            out += QString::fromUtf8(cli.readAllStandardOutput());
            return out.contains(text);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(seen(QStringLiteral("traffic: Data:")), qPrintable(out), 20000);
        QVERIFY(out.contains(QStringLiteral("state: dialling\n")));
        QVERIFY(out.contains(QStringLiteral("status: Connected\n")));
        const QString journal = state.filePath(QStringLiteral("network-journal.json"));
        QVERIFY(QFile::exists(journal)); // the block and the DNS are recorded while they hold

        const CliResult status = runKelvoCli({QStringLiteral("--platform"), QStringLiteral("sim"),
                                              QStringLiteral("--state-dir"), state.path(), QStringLiteral("status")});
        QCOMPARE(status.status, 0);
        QVERIFY2(status.out.contains(QStringLiteral("State: connected")), qPrintable(status.out));
        QVERIFY(status.out.contains(QStringLiteral("Shanghai 01")));
        // One online time: the traffic is given in bytes only, beside it.
        QVERIFY2(!status.out.contains(QStringLiteral("Time:")), qPrintable(status.out));
        QVERIFY(status.out.contains(QRegularExpression(QStringLiteral("\nTraffic: \\d+KB sent, \\d+KB received\n"))));
        QVERIFY(status.out.contains(QRegularExpression(QStringLiteral("\nOnline: \\d\\d:\\d\\d:\\d\\d\n"))));
        QVERIFY2(status.out.contains(QStringLiteral("\nDNS: preset (119.29.29.29, 182.254.116.116)\n")),
                 qPrintable(status.out));
        // IPv6 protection is on by default, the kill switch off.
        QVERIFY2(status.out.contains(QStringLiteral("\nIPv6 protection: active\nKill switch: off\n")),
                 qPrintable(status.out));

        // A second command asks the real system whether the journal's writer lives: the running
        // command's changes are neither called a crashed run's nor undone.
        const QStringList second{QStringLiteral("--platform"), QStringLiteral("sim"), QStringLiteral("--state-dir"),
                                 state.path()};
        const CliResult routes = runKelvoCli(second + QStringList{QStringLiteral("routes")});
        QVERIFY2(routes.out.contains(QStringLiteral("written by process %1, which still runs").arg(cli.processId())),
                 qPrintable(routes.out));
        const CliResult restore = runKelvoCli(second + QStringList{QStringLiteral("restore-network")});
        QCOMPARE(restore.status, 1);
        QVERIFY(QFile::exists(journal));

        // The one-key change reaches the running command; with its switch off in the settings it
        // is refused with the reason, and the connection stays.
        const CliResult change = runKelvoCli({QStringLiteral("--platform"), QStringLiteral("sim"),
                                              QStringLiteral("--state-dir"), state.path(), QStringLiteral("change-ip")});
        QCOMPARE(change.status, 1);
        QVERIFY2(change.err.contains(QStringLiteral("The one-key IP change is off")), qPrintable(change.err));
        QVERIFY2(change.err.contains(QStringLiteral("\"Enable Hotkey\" in Advanced settings")), qPrintable(change.err));
        QVERIFY(change.err.contains(QStringLiteral("kelvo-cli settings set shortcutkeycheck on")));

        ::kill(pid_t(cli.processId()), SIGTERM);
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);
        QVERIFY(!QFile::exists(journal));
    }

    // Something planted in the lock file's place keeps the guard from being held: the command
    // does not run beside a client it could not rule out.
    void plantedLockLinkRefusesTheRun()
    {
        QTemporaryDir state;
        QVERIFY(QDir().mkpath(state.filePath(QStringLiteral("control"))));
        const QByteArray lock = QFile::encodeName(state.filePath(QStringLiteral("control/kelvo-sim.sock.lock")));
        QVERIFY(::symlink("/dev/null", lock.constData()) == 0);
        const CliResult r = runKelvoCli(connectArgs(state.path(), QStringLiteral("Guangzhou 01")), "demo123\n",
                                        environment());
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("cannot make sure that only one client runs")), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("Error:691")), qPrintable(r.err)); // it never dialled
    }

    // A quit (SIGTERM) while a one-key change waits ends the change before it dials: the run goes
    // straight to its shutdown.
    void sigtermDuringAChangeDialsNothing()
    {
        QTemporaryDir state;
        {
            auto platform = createPlatform({PlatformKind::Sim, state.path()});
            Settings settings(*platform->registry, *platform->secrets);
            settings.setFlag(Settings::Flag::shortcutkeycheck, true);
        }
        QProcess cli;
        cli.setProcessEnvironment(environment("0.5"));
        cli.start(TestSupport::programPath("KELVO_CLI"), connectArgs(state.path(), QStringLiteral("Shanghai 01")));
        cli.write("demo123\n");
        cli.closeWriteChannel();
        QString out;
        const auto seen = [&](const QString &text) {
            out += QString::fromUtf8(cli.readAllStandardOutput());
            return out.contains(text);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(seen(QStringLiteral("status: Connected\n")), qPrintable(out), 20000);

        QProcess change;
        change.start(TestSupport::programPath("KELVO_CLI"),
                     {QStringLiteral("--platform"), QStringLiteral("sim"), QStringLiteral("--state-dir"), state.path(),
                      QStringLiteral("change-ip")});
        QTRY_VERIFY2_WITH_TIMEOUT(seen(QStringLiteral("status: ready to connect next line...\n")), qPrintable(out),
                                  20000);
        ::kill(pid_t(cli.processId()), SIGTERM);
        QVERIFY(cli.waitForFinished(20000));
        out += QString::fromUtf8(cli.readAllStandardOutput());
        QCOMPARE(cli.exitCode(), 0);
        const QString after = out.mid(out.indexOf(QStringLiteral("status: ready to connect next line")));
        QVERIFY2(!after.contains(QStringLiteral("state: preparing")), qPrintable(out));
        QCOMPARE(out.count(QStringLiteral("state: dialling")), 1);
        change.waitForFinished(20000);
    }

    // The service answers the session report with the too-many-online value: the window's steps
    // run, and the command ends with a failure status and the service's message.
    void cutOffByTheServiceEndsTheRun()
    {
        QFile demo(SimServer::demoConfigPath());
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QJsonObject config = QJsonDocument::fromJson(demo.readAll()).object();
        QJsonArray accounts = config.value(QStringLiteral("accounts")).toArray();
        QJsonObject account = accounts.first().toObject();
        account.insert(QStringLiteral("toomanyonline"), true);
        accounts.replace(0, account);
        config.insert(QStringLiteral("accounts"), accounts);
        SimServer sim;
        sim.setWorldFile(SimServer::demoWorldPath());
        QString error;
        QVERIFY2(sim.start(config, ServiceProfile::builtIn(), &error), qPrintable(error));
        QTemporaryDir state;
        const QString profile = state.filePath(QStringLiteral("client.profile"));
        QVERIFY(writeProfile(sim, profile));

        // Line credentials: the session report runs (every 2.18 s at this scale).
        const CliResult r = runKelvoCli(connectArgs(state.path(), QStringLiteral("Guangzhou 02"), SimServer::demoWorldPath(), profile), "demo123\n",
                                        environment(), 30000);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains(QStringLiteral("status: Connected\n")), qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("Your account has been beyond the online computer connection number")),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(state.filePath(QStringLiteral("network-journal.json"))));
    }

    // The world's server refuses the password the service hands out for this line.
    void failedDialExitsWithItsText()
    {
        QTemporaryDir state;
        const CliResult r = runKelvoCli(connectArgs(state.path(), QStringLiteral("Guangzhou 01")), "demo123\n",
                                        environment());
        QVERIFY(r.status > 0);
        QVERIFY2(r.err.contains(QStringLiteral("Error:691 Username or password cannot be verified")),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(state.filePath(QStringLiteral("network-journal.json"))));
    }

    // A dial that fails for a reason of this computer: the error, and under it what the dialer saw.
    void systemCauseIsTheSecondLine()
    {
        QTemporaryDir state;
        const QString world = worldWith(u"no-kernel-world.json"_qs, [](QJsonObject &w) {
            QJsonArray servers = w[u"servers"_qs].toArray();
            for (qsizetype i = 0; i < servers.size(); ++i) {
                QJsonObject server = servers[i].toObject();
                if (server[u"address"_qs] == u"127.0.0.11"_qs) {
                    server[u"fail"_qs] = 633;
                    server[u"cause"_qs] =
                        QJsonObject{{u"kind"_qs, u"no-kernel-ppp"_qs},
                                    {u"line"_qs, u"Couldn't open the /dev/ppp device: No such file or directory"_qs}};
                    servers[i] = server;
                }
            }
            w[u"servers"_qs] = servers;
        });
        const CliResult r =
            runKelvoCli(connectArgs(state.path(), QStringLiteral("Shanghai 01"), world), "demo123\n", environment());
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.endsWith(u"kelvo-cli: Error:633 System fault, please open the client or restart the computer\n"
                                "This computer's kernel has no PPP support (pppd status 4: Couldn't open the /dev/ppp "
                                "device: No such file or directory)\n"_qs),
                 qPrintable(r.err));
        QVERIFY2(r.out.contains(u"status: Error:633 System fault, please open the client or restart the computer\n"
                                "        This computer's kernel has no PPP support"_qs),
                 qPrintable(r.out));
    }

    // A message of several paragraphs (the first L2TP use) keeps its lines on the terminal.
    void multiParagraphMessagesKeepTheirLines()
    {
        QTemporaryDir state;
        const QString world = worldWith(u"prepare-world.json"_qs, [](QJsonObject &w) { w[u"l2tp"_qs] = u"prepare"_qs; });
        const CliResult r = runKelvoCli(connectArgs(state.path(), QStringLiteral("Hangzhou 01"), world), "demo123\n",
                                        environment());
        QVERIFY(r.status > 0); // that line does not answer
        QVERIFY2(r.err.contains(QStringLiteral("kelvo-cli: 1、Setting L2TP parameters, please wait for 10 seconds\n\n"
                                               "2、If there is a special problem, please restart your computer\n")),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains(QChar(0xFFFD)));
    }

    // A user name the dialer cannot take is refused before the dial: the terminal says so, not the
    // window's help for Windows.
    void refusedUserNameShowsItsReason()
    {
        const QString world = worldWith(u"long-user-world.json"_qs, [](QJsonObject &w) {
            QJsonArray servers = w[u"servers"_qs].toArray();
            for (qsizetype i = 0; i < servers.size(); ++i) {
                QJsonObject server = servers[i].toObject();
                if (server[u"address"_qs] == u"127.0.0.15"_qs) {
                    // Longer than the 255 bytes pppd takes for a user name.
                    const QString tooLong(300, u'u');
                    server[u"lineuser"_qs] = tooLong;
                    server[u"credentials"_qs] = QJsonArray{QJsonObject{{u"user"_qs, tooLong}}};
                    servers[i] = server;
                }
            }
            w[u"servers"_qs] = servers;
        });
        SimServer sim;
        sim.setWorldFile(world);
        QString error;
        QVERIFY2(sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error), qPrintable(error));
        const QString profile = m_dir.filePath(u"long-user.profile"_qs);
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sim.clientProfile().toText().toUtf8());
        file.close();

        QTemporaryDir state;
        const CliResult r = runKelvoCli(connectArgs(state.path(), QStringLiteral("Guangzhou 02"), world, profile),
                                        "demo123\n", environment());
        QVERIFY2(r.status == 1, qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("kelvo-cli: the line cannot be dialled: the user name cannot be handed "
                                               "to pppd")),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("Unable to establish a connection")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(CliConnectTest)
#include "tst_cliconnect.moc"
