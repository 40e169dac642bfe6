/*
 * Seals secrets with one SodiumSecretProtector and opens them with another, with the key held in a
 * file or in a keyring on a private bus. The tests share one temporary directory, so a key file
 * written by one is found by later ones that use the same name; tests that need a key place of
 * their own pass another name. The environment changes in keyPlaces last for the rest of the
 * process, which is why its place after the bus tests matters.
 */
#include "platform/linux/SodiumSecretProtector.h"
#include "support/PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>


class tst_SodiumSecretProtector : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Calls with the same name give the same path and so the same key. Tests that want the Secret
    // Service switch it on in the returned options.
    SodiumSecretProtector::Options fileOnly(const QString &name = QStringLiteral("secret.key")) const
    {
        SodiumSecretProtector::Options options;
        options.keyFile = m_dir.filePath(name);
        return options;
    }

private Q_SLOTS:
    void keyFileIsPrivateAndLasts()
    {
        const QByteArray secret = QStringLiteral("Pa55 秘密").toUtf8();
        SodiumSecretProtector first(fileOnly());
        const auto sealed = first.protect(secret);
        QVERIFY(sealed);
        QVERIFY(!sealed->contains(secret));
        QCOMPARE_NE(*first.protect(secret), *sealed); // fresh nonce every time

        const QFileInfo key(fileOnly().keyFile);
        QCOMPARE(key.size(), 32);
        // Qt keeps each class of user in one hex digit, so 0x0077 covers group and others; none of
        // their bits may be set.
        QCOMPARE(key.permissions() & 0x0077, QFileDevice::Permissions());

        // This second protector shares nothing with the first but the key file, as after a restart
        // of the program.
        SodiumSecretProtector later(fileOnly());
        QCOMPARE(later.unprotect(*sealed), secret);
        // An empty secret is a valid one: it comes back as an empty array, not as nullopt.
        QCOMPARE(later.unprotect(*later.protect({})), QByteArray());
    }

    void refusesForeignOrAlteredData_data()
    {
        QTest::addColumn<int>("position"); // byte to flip; -1 none
        QTest::addColumn<int>("newSize");  // -1 unchanged
        QTest::addColumn<bool>("otherKey");
        QTest::newRow("format byte") << 0 << -1 << false;
        QTest::newRow("key source byte") << 1 << -1 << false;
        QTest::newRow("nonce") << 5 << -1 << false;
        QTest::newRow("sealed text") << 45 << -1 << false;
        // 1000 lies beyond the end of the data, so the test clamps it to the last byte. The same
        // number as a new size is clamped to one byte less than the full length.
        QTest::newRow("last byte") << 1000 << -1 << false;
        QTest::newRow("cut short") << -1 << 30 << false;
        QTest::newRow("one byte missing") << -1 << 1000 << false;
        QTest::newRow("empty") << -1 << 0 << false;
        QTest::newRow("another key") << -1 << -1 << true;
    }

    void refusesForeignOrAlteredData()
    {
        QFETCH(int, position);
        QFETCH(int, newSize);
        QFETCH(bool, otherKey);
        SodiumSecretProtector protector(fileOnly());
        QByteArray data = *protector.protect("remembered password");
        if (position >= 0)
            data[qMin<qsizetype>(position, data.size() - 1)] ^= 0x01;
        if (newSize >= 0)
            data.truncate(qMin<qsizetype>(newSize, data.size() - 1));
        // Nothing is ever sealed with other.key, so this protector has no key to open the data
        // with and has to refuse it without creating one.
        SodiumSecretProtector other(fileOnly(QStringLiteral("other.key")));
        QCOMPARE((otherKey ? other : protector).unprotect(data), std::nullopt);
        // Opening never makes a key.
        QVERIFY(!QFile::exists(fileOnly(QStringLiteral("other.key")).keyFile));
    }

    void unwritableKeyFileMeansNoProtection()
    {
        // A plain file stands where the key's directory would have to be, so creating the key
        // fails even for root, whom permission bits would not stop.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        SodiumSecretProtector::Options options;
        options.keyFile = blocker + QStringLiteral("/secret.key");
        SodiumSecretProtector protector(options);
        // This has to come before the call that warns, and the test also fails if the warning
        // never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot create key file")));
        QCOMPARE(protector.protect("x"), std::nullopt);
    }

    // A session bus without a Secret Service answers at once with an error: the key file is used.
    void secretServiceMissingFallsBackToKeyFile()
    {
        PrivateBus bus(m_dir.filePath(QStringLiteral("bus-missing")));
        if (!bus.start())
            QSKIP("dbus-daemon is not installed");
        SodiumSecretProtector::Options options = fileOnly(QStringLiteral("fallback.key"));
        options.useSecretService = true;
        SodiumSecretProtector protector(options);
        const auto sealed = protector.protect("secret");
        QVERIFY(sealed);
        // The second byte of the sealed data records where its key came from: 1 for the key file,
        // 2 for the Secret Service.
        QCOMPARE(sealed->at(1), char(1)); // sealed under the key file
        QVERIFY(QFile::exists(options.keyFile));
        // Data sealed after the fallback opens with plain key file options, so it does not depend
        // on a session bus later.
        QCOMPARE(SodiumSecretProtector(fileOnly(QStringLiteral("fallback.key"))).unprotect(*sealed),
                 QByteArray("secret"));
    }

    // With a keyring on the bus the key is made once, kept there, and found by the next run.
    void secretServiceHoldsTheKey()
    {
        const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        PrivateBus bus(m_dir.filePath(QStringLiteral("bus-keyring")));
        if (keyring.isEmpty() || !bus.start())
            QSKIP("gnome-keyring-daemon or dbus-daemon is not installed");
        QProcess daemon;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The daemon gets the private bus's directory as its home, which keeps it away from the
        // real keyring of whoever runs the test.
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            env.insert(QLatin1String(name), bus.home());
        daemon.setProcessEnvironment(env);
        daemon.start(keyring,
                     {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                      QStringLiteral("--components=secrets"), QStringLiteral("--control-directory"), bus.home()});
        QVERIFY(daemon.waitForStarted());
        // With --unlock the daemon reads the password from its standard input up to the end, so
        // the channel has to be closed after writing.
        daemon.write("test-keyring-password");
        daemon.closeWriteChannel();
        // Without this wait the protector could ask before the service is on the bus and fall back
        // to the key file.
        QVERIFY(bus.waitForName("org.freedesktop.secrets"));

        SodiumSecretProtector::Options options = fileOnly(QStringLiteral("unused.key"));
        options.useSecretService = true;
        options.secretServiceTimeoutMs = 10000; // a loaded test machine may be slow to create the keyring
        QByteArray sealed;
        {
            // The inner scope destroys this protector before the next one opens the data, so the
            // key has to come from the keyring and not from memory.
            SodiumSecretProtector protector(options);
            sealed = protector.protect("secret").value_or(QByteArray());
        }
        QCOMPARE(sealed.at(1), char(2)); // sealed under the Secret Service key
        QCOMPARE(SodiumSecretProtector(options).unprotect(sealed), QByteArray("secret"));
        QVERIFY(!QFile::exists(options.keyFile));
        daemon.kill();
        daemon.waitForFinished();
    }

    void keyPlaces()
    {
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        // No bus listens at this path, yet the Secret Service is still chosen below: the choice
        // rests on the variable being set, not on a connection.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        const auto system = SodiumSecretProtector::defaultOptions(QString());
        QCOMPARE(system.keyFile, m_dir.filePath(QStringLiteral("data/kelvo/secret.key")));
        QVERIFY(system.useSecretService);
        // A given state directory holds the key file directly, without the kelvo subdirectory, and
        // rules out the Secret Service although the bus address is still set.
        const auto state = SodiumSecretProtector::defaultOptions(QStringLiteral("/srv/state"));
        QCOMPARE(state.keyFile, QStringLiteral("/srv/state/secret.key"));
        QVERIFY(!state.useSecretService);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(!SodiumSecretProtector::defaultOptions(QString()).useSecretService);
    }
};

QTEST_GUILESS_MAIN(tst_SodiumSecretProtector)
#include "tst_sodiumsecretprotector.moc"
