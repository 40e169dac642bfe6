/*
 * Checks how a remembered password is kept in the user's registry key: protected on disk, readable
 * by a later run, and replaced when an older clear-text value is found. Each test starts from an
 * emptied state directory and a new simulated platform, writes through RememberedPassword or
 * straight through the key, then reads the value back. The disk is checked separately by searching
 * each file below the state directory for the password in several encodings.
 */
#include "settings/RememberedPassword.h"
#include "platform/factory/PlatformFactory.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The two non-ASCII characters make the UTF-8 and UTF-16 bytes differ in more than zero padding:
// 12 UTF-16 units are 24 bytes, while the UTF-8 form is 16.
const QString password = QStringLiteral("Pa55-秘密-word");

// Every form the password could take in a file: as typed, UTF-16, hex, base64.
QList<QByteArray> clearForms()
{
    const QByteArray utf8 = password.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char *>(password.utf16()), password.size() * 2);
    // The ASCII prefix also catches a file that escapes only the non-ASCII characters, which none
    // of the full forms would match.
    return {utf8, utf16, utf8.toHex(), utf8.toHex().toUpper(), utf8.toBase64(), QByteArray("Pa55-")};
}

// Paths of the files below dir that hold the password in some clear form.
QStringList filesWithPassword(const QString &dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray &form : clearForms()) {
            // A file is listed once for each form it contains, so the list tells whether there was
            // a leak, not how many files have one.
            if (bytes.contains(form))
                found.append(file.fileName());
        }
    }
    return found;
}

} // namespace

class tst_RememberedPassword : public QObject
{
    Q_OBJECT

private:
    // Declared before m_platform, so the platform is destroyed while its directory still exists.
    QTemporaryDir m_dir;
    std::unique_ptr<Platform> m_platform;

    // Needs m_platform. The key comes back with the password value selected, whether or not that
    // value exists yet.
    RegistryKey openUserKey()
    {
        RegistryKey key(*m_platform->registry);
        key.openuserkey();
        key.selectvalue(QStringLiteral("password"));
        return key;
    }

private Q_SLOTS:
    void init()
    {
        // The test object is shared by all the tests, so the previous test's platform has to go
        // before its files are deleted and the same path is made again.
        m_platform.reset();
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
        m_platform = createPlatform({PlatformKind::Sim, m_dir.path()});
        QVERIFY(m_platform->registry && m_platform->secrets);
    }

    void storedProtectedNeverInClear()
    {
        RememberedPassword remembered(*m_platform->secrets);
        RegistryKey key = openUserKey();
        QCOMPARE(remembered.read(key).password, QString()); // absent
        remembered.write(key, password);

        // The binary type is what sets a protected value apart from the clear string that the
        // legacy test writes.
        QCOMPARE(key.valuetype(), RegistryType::Binary);
        QCOMPARE(filesWithPassword(m_dir.path()), QStringList());

        // A later run of the program reads it back.
        m_platform = createPlatform({PlatformKind::Sim, m_dir.path()});
        RegistryKey again = openUserKey();
        const auto stored = RememberedPassword(*m_platform->secrets).read(again);
        QCOMPARE(stored.password, password);
        QVERIFY(!stored.legacy);
    }

    // A clear string is still accepted, but flagged, and writing it again through
    // RememberedPassword must leave no clear copy behind.
    void legacyClearTextIsReadFlaggedAndReplaced()
    {
        RegistryKey key = openUserKey();
        key.selectvalue(QStringLiteral("password"));
        key.writestr(password);
        // Proves that the search does find a clear password; without this the empty result after
        // the rewrite would mean nothing.
        QVERIFY(!filesWithPassword(m_dir.path()).isEmpty());

        RememberedPassword remembered(*m_platform->secrets);
        const auto legacy = remembered.read(key);
        QCOMPARE(legacy.password, password);
        QVERIFY(legacy.legacy);

        remembered.write(key, legacy.password);
        QCOMPARE(filesWithPassword(m_dir.path()), QStringList());
        const auto rewritten = remembered.read(key);
        QCOMPARE(rewritten.password, password);
        QVERIFY(!rewritten.legacy);
    }

    void damagedOrForeignDataReadsEmpty()
    {
        RememberedPassword remembered(*m_platform->secrets);
        RegistryKey key = openUserKey();
        remembered.write(key, password);
        key.selectvalue(QStringLiteral("password"));
        QByteArray data = key.readbinary();
        // Flips a single bit and keeps the length, so the damage can only be noticed from the
        // content.
        data[data.size() - 3] ^= 0x40;
        key.writebinary(data);
        const auto stored = remembered.read(key);
        QCOMPARE(stored.password, QString());
        // Damaged binary data must not pass for clear text of the older kind.
        QVERIFY(!stored.legacy);

        // Sealed on another installation: this key file cannot open it.
        QTemporaryDir elsewhere;
        auto other = createPlatform({PlatformKind::Sim, elsewhere.path()});
        key.selectvalue(QStringLiteral("password"));
        key.writebinary(*other->secrets->protect(password.toUtf8()));
        QCOMPARE(remembered.read(key).password, QString());
    }

    // A value of the wrong type is an error for the caller to handle, unlike damaged bytes, which
    // read as an empty password.
    void integerValueRaises()
    {
        RegistryKey key = openUserKey();
        key.selectvalue(QStringLiteral("password"));
        key.writebool(true);
        QVERIFY_THROWS_EXCEPTION(RegistryError, RememberedPassword(*m_platform->secrets).read(key));
    }

    void simPlatformKeepsStateInAPrivateDirectory()
    {
        // Lives outside the inner block, so the path can still be checked after the platform that
        // owned the directory is destroyed.
        QString dir;
        {
            auto platform = createPlatform({PlatformKind::Sim, QString()});
            dir = platform->options.stateDir;
            QVERIFY(!dir.isEmpty());
            RegistryKey key(*platform->registry);
            key.openuserkey();
            key.selectvalue(QStringLiteral("password"));
            RememberedPassword(*platform->secrets).write(key, password);
            QVERIFY(QFile::exists(dir + QStringLiteral("/user.reg")));
            QVERIFY(QFile::exists(dir + QStringLiteral("/secret.key")));
        }
        QVERIFY(!QFile::exists(dir));
    }
};

QTEST_GUILESS_MAIN(tst_RememberedPassword)
#include "tst_rememberedpassword.moc"
