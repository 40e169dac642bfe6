/*
 * These Qt tests pin down how RegistryKey reads, writes and opens keys over a file-backed store.
 * Each test builds a RegistryKey on a FileRegistryStore in a temporary directory, then opens a
 * key, selects a value name, and reads or writes, in that order. Results are checked both through
 * the key and directly on the store, so the typed form of what was written is visible too. Two
 * helpers turn a thrown RegistryError into plain data that the test macros can compare.
 */
#include "settings/RegistryKey.h"
#include "platform/linux/FileRegistryStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Lets the optional travel through the columns of a data table; an empty one means the value is
// not in the store.
Q_DECLARE_METATYPE(std::optional<RegistryValue>)

namespace {

enum class Read { Str, Bool, Binary };

// When a read raises, result stays an invalid QVariant, which is what the raising rows expect.
struct Outcome {
    bool raised = false;
    QVariant result;
};

// Catches RegistryError only, so an exception of another type still escapes and fails the test
// instead of passing as an expected refusal.
Outcome readWith(RegistryKey &key, Read read)
{
    try {
        switch (read) {
        case Read::Str:
            return {false, key.readstr()};
        case Read::Bool:
            return {false, key.readbool()};
        case Read::Binary:
            return {false, key.readbinary()};
        }
    } catch (const RegistryError &) {
        return {true, {}};
    }
    // Reached only if read holds none of the listed enumerators.
    return {};
}

// Returns false when the call completes; exceptions other than RegistryError pass through to the
// caller.
bool raises(const std::function<void()> &write)
{
    try {
        write();
    } catch (const RegistryError &) {
        return true;
    }
    return false;
}

} // namespace

class tst_RegistryKey : public QObject
{
    Q_OBJECT

private:
    // One directory serves all the tests of this object, so files left by one test would be seen
    // by the next unless init() removes them.
    QTemporaryDir m_dir;
    std::unique_ptr<FileRegistryStore> m_store;

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row. The files go first, so
    // that the new store starts with neither hive on disk.
    void init()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("user.reg")));
        QFile::remove(m_dir.filePath(QStringLiteral("machine.reg")));
        m_store = std::make_unique<FileRegistryStore>(FileRegistryStore::defaultPaths(m_dir.path()));
    }

    // Values streamed into a row must match the columns in order and exact type, hence the
    // explicit QVariant and std::optional wrappers.
    void reads_data()
    {
        QTest::addColumn<std::optional<RegistryValue>>("stored");
        QTest::addColumn<Read>("read");
        QTest::addColumn<bool>("raises");
        QTest::addColumn<QVariant>("expected");
        const auto none = std::optional<RegistryValue>();
        const auto text = std::optional(RegistryValue::fromString(QStringLiteral("180")));
        const auto one = std::optional(RegistryValue::fromInteger(1));
        const auto two = std::optional(RegistryValue::fromInteger(2));
        const auto zero = std::optional(RegistryValue::fromInteger(0));
        const auto bytes = std::optional(RegistryValue::fromBinary("\x01\x02"));
        QTest::newRow("absent string") << none << Read::Str << false << QVariant(QString());
        QTest::newRow("absent bool") << none << Read::Bool << false << QVariant(false);
        QTest::newRow("absent binary") << none << Read::Binary << false << QVariant(QByteArray());
        QTest::newRow("string") << text << Read::Str << false << QVariant(QStringLiteral("180"));
        QTest::newRow("bool 1") << one << Read::Bool << false << QVariant(true);
        // A stored 2 reads as true: the test is for non-zero, not for equality with 1.
        QTest::newRow("bool non-zero") << two << Read::Bool << false << QVariant(true);
        QTest::newRow("bool 0") << zero << Read::Bool << false << QVariant(false);
        QTest::newRow("binary") << bytes << Read::Binary << false << QVariant(QByteArray("\x01\x02"));
        // A value of the wrong type raises and is not converted: integer 1 does not become the
        // string "1". This differs from an absent value, which quietly gives a default.
        QTest::newRow("integer as string") << one << Read::Str << true << QVariant();
        QTest::newRow("binary as string") << bytes << Read::Str << true << QVariant();
        QTest::newRow("string as bool") << text << Read::Bool << true << QVariant();
        QTest::newRow("binary as bool") << bytes << Read::Bool << true << QVariant();
        QTest::newRow("string as binary") << text << Read::Binary << true << QVariant();
    }

    void reads()
    {
        QFETCH(std::optional<RegistryValue>, stored);
        QFETCH(Read, read);
        // This local hides the raises() helper inside this function.
        QFETCH(bool, raises);
        QFETCH(QVariant, expected);
        RegistryKey key(*m_store);
        key.openuserkey();
        QVERIFY(key.isopen());
        // Selected in lower case but stored below as ACLTIME, so the lookup has to ignore case.
        // The value is also stored after the key was opened, so the key must see later changes in
        // the store.
        key.selectvalue(QStringLiteral("acltime"));
        // The key was opened with create while missing: it exists once something is written.
        if (stored)
            QVERIFY(m_store->createKey(Hive::CurrentUser, RegistryKey::userKey) &&
                    m_store->setValue(Hive::CurrentUser, RegistryKey::userKey, QStringLiteral("ACLTIME"), *stored));
        QCOMPARE(key.valueexists(QStringLiteral("acltime")), stored.has_value());
        const Outcome outcome = readWith(key, read);
        QCOMPARE(outcome.raised, raises);
        QCOMPARE(outcome.result, expected);
    }

    void writesAreTyped()
    {
        // The values are checked on the store, not with readbool(), which would accept any
        // non-zero integer: true must be stored as exactly 1 and false as 0.
        RegistryKey key(*m_store);
        key.openuserkey();
        key.selectvalue(QStringLiteral("savepassword"));
        key.writebool(true);
        key.selectvalue(QStringLiteral("saveautodial"));
        key.writebool(false);
        key.selectvalue(QStringLiteral("username"));
        key.writestr(QStringLiteral("张三"));
        // Spelled out instead of taken from RegistryKey::userKey, so a change of that constant
        // fails here.
        const QString path = QStringLiteral("Software\\vazovadezozarur");
        QCOMPARE(m_store->value(Hive::CurrentUser, path, QStringLiteral("savepassword")),
                 RegistryValue::fromInteger(1));
        QCOMPARE(m_store->value(Hive::CurrentUser, path, QStringLiteral("saveautodial")),
                 RegistryValue::fromInteger(0));
        QCOMPARE(m_store->value(Hive::CurrentUser, path, QStringLiteral("username")),
                 RegistryValue::fromString(QStringLiteral("张三")));
    }

    void openingKeys()
    {
        RegistryKey key(*m_store);
        // Without create a missing key stays closed: reads give defaults, writes raise, nothing is made.
        key.openkey(QStringLiteral("Software\\missing"), false);
        QVERIFY(!key.isopen());
        key.selectvalue(QStringLiteral("x"));
        QCOMPARE(key.readstr(), QString());
        QCOMPARE(key.readbool(), false);
        QVERIFY(!key.valueexists(QStringLiteral("x")));
        QVERIFY(raises([&] { key.writestr(QStringLiteral("lost")); }));
        QVERIFY(!m_store->keyExists(Hive::CurrentUser, QStringLiteral("Software\\missing")));

        // Opening with create and reading writes nothing: the key is made by the first write.
        // One leading backslash is dropped: both spellings are the same key below the root.
        key.openkey(QStringLiteral("\\Software\\made"), true);
        QVERIFY(key.isopen());
        key.selectvalue(QStringLiteral("x"));
        QCOMPARE(key.readstr(), QString());
        QVERIFY(!key.valueexists(QStringLiteral("x")));
        key.openuserkey();
        key.selectvalue(QStringLiteral("savepassword"));
        QCOMPARE(key.readbool(), false);
        // Holds only while nothing above has written successfully; the refused write to the
        // missing key must not create the file either.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("user.reg"))));
        // Opened again because openuserkey() moved this object to another key, and the write would
        // otherwise land there.
        key.openkey(QStringLiteral("\\Software\\made"), true);
        key.selectvalue(QStringLiteral("x"));
        key.writestr(QStringLiteral("kept"));
        RegistryKey other(*m_store);
        // Opened without create, so being open proves that the write made the key. The different
        // case of path and value name must still find "kept".
        other.openkey(QStringLiteral("SOFTWARE\\Made"), false);
        QVERIFY(other.isopen());
        other.selectvalue(QStringLiteral("X"));
        QCOMPARE(other.readstr(), QStringLiteral("kept"));

        // A later open closes the earlier key.
        other.openkey(QStringLiteral("Software\\missing"), false);
        // An answer of "kept" here would mean the object was still reading the earlier key.
        QCOMPARE(other.readstr(), QString());
    }

    void theTwoProgramKeys()
    {
        RegistryKey key(*m_store);
        key.openmachinekey();
        QCOMPARE(key.root(), Hive::LocalMachine);
        QVERIFY(key.isopen());
        key.selectvalue(QStringLiteral("AREACombobox2"));
        key.writestr(QStringLiteral("3"));
        QVERIFY(m_store->keyExists(Hive::LocalMachine, QStringLiteral("SOFTWARE\\vazovadezozarur")));
        QVERIFY(!m_store->keyExists(Hive::CurrentUser, QStringLiteral("SOFTWARE\\vazovadezozarur")));

        // The same value name in the other hive must read empty, and going back to the machine key
        // must find "3" again.
        key.openuserkey();
        QCOMPARE(key.root(), Hive::CurrentUser);
        key.selectvalue(QStringLiteral("AREACombobox2"));
        QCOMPARE(key.readstr(), QString());
        key.openmachinekey();
        key.selectvalue(QStringLiteral("AREACombobox2"));
        QCOMPARE(key.readstr(), QStringLiteral("3"));
    }

    // The machine hive sits below a regular file: no one, not even root, can create it.
    void unwritableMachineHive()
    {
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The user path comes first and the machine path second. Only the second runs through the
        // blocker file, so the user hive stays writable.
        FileRegistryStore store({m_dir.filePath(QStringLiteral("user.reg")), blocker + QStringLiteral("/machine.reg")});
        RegistryKey key(store);
        key.openmachinekey();
        key.selectvalue(QStringLiteral("IPCombobox2"));
        // Opening and reading do not raise although the hive cannot be created; only the writes
        // below report it.
        QCOMPARE(key.readstr(), QString());
        QVERIFY(raises([&] { key.writestr(QStringLiteral("1")); }));
        QVERIFY(raises([&] { key.writebool(true); }));
        key.openuserkey();
        key.selectvalue(QStringLiteral("IPCombobox2"));
        // The same object works again once moved to the user key, so the failure stays confined to
        // the machine hive.
        QVERIFY(!raises([&] { key.writestr(QStringLiteral("1")); }));
        QFile::remove(blocker);
    }
};

// Supplies a main() without a GUI, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_RegistryKey)
#include "tst_registrykey.moc"
