/*
 * Exercises a registry-like store that keeps each hive in a text file, by writing through one
 * store object and reading back through another, so that the file alone carries the data. The
 * tests share one temporary directory, which is emptied before each run of a test, and so each run
 * starts without a hive. Some tests plant damaged, oversized or unwritable files and then check
 * what is still read, what is refused and what is left on disk. Warnings that such files cause are
 * caught by a scoped message handler, which must be in place before the store first reads.
 */
#include "platform/linux/FileRegistryStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Two levels deep on purpose: creating it must also create the parent key "Software".
const QString key = QStringLiteral("Software\\vazovadezozarur");

// Counts the warnings of the settings store while it lives.
class WarningCounter
{
public:
    // The handler that was installed before is kept, so that other messages can be passed on to
    // it. Only one counter may live at a time: a second one would save handler() as its own
    // predecessor, and forwarding would then call itself without end.
    WarningCounter() { s_count = 0, s_previous = qInstallMessageHandler(handler); }
    // Puts the earlier handler back, so that messages after this scope reach the test log again.
    ~WarningCounter() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    // A counted warning is swallowed and does not appear in the test output. Any other message,
    // including a warning of another category, goes on to the earlier handler.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && qstrcmp(context.category, "kelvo.registry") == 0)
            ++s_count;
        else
            s_previous(type, context, message);
    }
    // Static because Qt takes a plain function as message handler, with no object to carry the
    // state.
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data only supplies rows to the test
// of the same name, which then runs once per row.
class tst_FileRegistryStore : public QObject
{
    Q_OBJECT

private:
    // One directory for the whole run, removed with the test object; what a test leaves in it is
    // cleared by init().
    QTemporaryDir m_dir;
    FileRegistryStore::Paths paths() const { return FileRegistryStore::defaultPaths(m_dir.path()); }

private Q_SLOTS:
    // Runs before each test and each data row. Without it a row would find the value names of the
    // row before, and the counts of names and files would be wrong.
    void init()
    {
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(m_dir.filePath(name));
    }

    void textsRoundTripExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("chinese") << QStringLiteral("张三 記住密碼");
        QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\r");
        QTest::newRow("ini specials") << QStringLiteral("a = b [c] ; d # e @");
        // Written raw at the start of a line, this would read back as the line that opens a key.
        QTest::newRow("section lookalike") << QStringLiteral("[Software\\x]");
        QTest::newRow("quotes and backslashes") << QStringLiteral("\"q\" 'r' \\n \\");
        // Percent starts an escape in the file, so it must be escaped itself: otherwise "%41"
        // would come back as "A".
        QTest::newRow("escape lookalike") << QStringLiteral("%41 %% %");
        QTest::newRow("edge spaces and tabs") << QStringLiteral("  padded\t ");
        // As a value name this resembles the line that closes a hive file.
        QTest::newRow("end lookalike") << QStringLiteral("end");
        QTest::newRow("empty") << QString();
        // Built from single characters so that the zero character becomes part of the text and
        // does not end it.
        QTest::newRow("control") << QString(QChar(0x01)) + QChar(0x7f) + QChar(0x00);
    }

    // Each text survives as value data and as a value name, read back by a fresh store.
    void textsRoundTripExactly()
    {
        QFETCH(QString, text);
        {
            // The writing store is gone before the reading one is made, so the values below can
            // only come from the file.
            FileRegistryStore store(paths());
            QVERIFY(store.createKey(Hive::CurrentUser, key));
            QVERIFY(store.setValue(Hive::CurrentUser, key, QStringLiteral("data"), RegistryValue::fromString(text)));
            // The text now serves as the name, with a number as data, so a mix-up of name and data
            // would show.
            QVERIFY(store.setValue(Hive::CurrentUser, key, text, RegistryValue::fromInteger(7)));
            QVERIFY(store.setValue(Hive::CurrentUser, key, QStringLiteral("after"), RegistryValue::fromString(text)));
        }
        FileRegistryStore store(paths());
        QCOMPARE(store.value(Hive::CurrentUser, key, QStringLiteral("data")), RegistryValue::fromString(text));
        QCOMPARE(store.value(Hive::CurrentUser, key, text), RegistryValue::fromInteger(7));
        QCOMPARE(store.value(Hive::CurrentUser, key, QStringLiteral("after")), RegistryValue::fromString(text));
        // Exactly "data", the text and "after": a name split in two or lost on the way would
        // change the count.
        QCOMPARE(store.valueNames(Hive::CurrentUser, key).size(), 3);
    }

    void typedValuesRoundTripAndFileIsReadable()
    {
        // The length is given because the first byte is zero; measured as a C string, the array
        // would be empty.
        const QByteArray bytes("\x00\x01\xfe\xff", 4);
        {
            FileRegistryStore store(paths());
            QVERIFY(store.createKey(Hive::CurrentUser, key));
            // The largest 32-bit value. It must be written unsigned, as 4294967295: a number such
            // as -1 is refused when the file is read.
            QVERIFY(
                store.setValue(Hive::CurrentUser, key, QStringLiteral("max"), RegistryValue::fromInteger(0xffffffffu)));
            QVERIFY(store.setValue(Hive::CurrentUser, key, QStringLiteral("zero"), RegistryValue::fromInteger(0)));
            QVERIFY(store.setValue(Hive::CurrentUser, key, QStringLiteral("bytes"), RegistryValue::fromBinary(bytes)));
            QVERIFY(
                store.setValue(Hive::CurrentUser, key, QString(), RegistryValue::fromString(QStringLiteral("默认"))));
            QVERIFY(store.setValue(Hive::CurrentUser, key, QStringLiteral("user"),
                                   RegistryValue::fromString(QStringLiteral("张三"))));
        }
        FileRegistryStore store(paths());
        QCOMPARE(store.value(Hive::CurrentUser, key, QStringLiteral("max")), RegistryValue::fromInteger(0xffffffffu));
        QCOMPARE(store.value(Hive::CurrentUser, key, QStringLiteral("zero")), RegistryValue::fromInteger(0));
        QCOMPARE(store.value(Hive::CurrentUser, key, QStringLiteral("bytes")), RegistryValue::fromBinary(bytes));
        QCOMPARE(store.value(Hive::CurrentUser, key, QString()), RegistryValue::fromString(QStringLiteral("默认")));
        // The hives are separate: a value set for the current user is not found under the local
        // machine.
        QVERIFY(!store.value(Hive::LocalMachine, key, QStringLiteral("max")));

        QFile file(paths().currentUser);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The file holds a single backslash here; the second one is only C++ spelling.
        QVERIFY(text.contains("[Software\\vazovadezozarur]\n"));
        QVERIFY(text.contains(QStringLiteral("user = string:张三\n").toUtf8()));
        QVERIFY(text.contains("max = dword:4294967295\n"));
        QVERIFY(text.contains("bytes = hex:0001feff\n"));
        // In Qt's permission flags the two low hex digits stand for group and others, so this
        // demands that nobody but the owner has any access.
        QCOMPARE(QFileInfo(paths().currentUser).permissions() & 0x0077, QFileDevice::Permissions());
        // Only the hive is left in the directory: no temporary files.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("user.reg")});
    }

    // A store that has read the hive sees every later change of the file: another store's write
    // (a new file in its place), an edit in place of another length, the file's removal.
    void changesByOthersAreSeen()
    {
        // Both stores exist before the file does, so the reader has to notice its creation as
        // well.
        FileRegistryStore reader(paths());
        FileRegistryStore writer(paths());
        QVERIFY(writer.createKey(Hive::CurrentUser, key));
        QVERIFY(writer.setValue(Hive::CurrentUser, key, QStringLiteral("n"), RegistryValue::fromInteger(1)));
        QCOMPARE(reader.value(Hive::CurrentUser, key, QStringLiteral("n")), RegistryValue::fromInteger(1));
        // Asked again with the file unchanged, the reader must give the same answer.
        QCOMPARE(reader.value(Hive::CurrentUser, key, QStringLiteral("n")), RegistryValue::fromInteger(1));

        QVERIFY(writer.setValue(Hive::CurrentUser, key, QStringLiteral("n"), RegistryValue::fromInteger(2)));
        QCOMPARE(reader.value(Hive::CurrentUser, key, QStringLiteral("n")), RegistryValue::fromInteger(2));

        QFile file(paths().currentUser);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // The new line is two bytes longer, so the file's size changes too. The line break in the
        // search text makes it match the whole number, not the start of a longer one.
        text.replace("n = dword:2\n", "n = dword:300\n");
        // Opening for writing empties and refills the same file, unlike the store's own write,
        // which puts a new file in its place.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        file.close();
        QCOMPARE(reader.value(Hive::CurrentUser, key, QStringLiteral("n")), RegistryValue::fromInteger(300));

        QVERIFY(QFile::remove(paths().currentUser));
        // A missing file reads as an empty hive; the reader must not go on answering from what it
        // read earlier.
        QVERIFY(!reader.keyExists(Hive::CurrentUser, key));
    }

    void namesCompareCaseInsensitively()
    {
        FileRegistryStore store(paths());
        QVERIFY(!store.keyExists(Hive::CurrentUser, key));
        QVERIFY(store.createKey(Hive::CurrentUser, key));
        QVERIFY(store.keyExists(Hive::CurrentUser, QStringLiteral("SOFTWARE\\VazovaDezozarur")));
        QVERIFY(store.keyExists(Hive::CurrentUser, QStringLiteral("software"))); // parents exist too
        // One letter short: a name that is only the beginning of a key's name is no match.
        QVERIFY(!store.keyExists(Hive::CurrentUser, QStringLiteral("Software\\vazovadezozaru")));
        QVERIFY(store.setValue(Hive::CurrentUser, key, QStringLiteral("SavePassword"), RegistryValue::fromInteger(1)));
        // Key and value are both spelled differently here, yet this overwrites the value set just
        // above: the data turns from 1 to 0, while the list of names keeps the first spelling.
        QVERIFY(store.setValue(Hive::CurrentUser, QStringLiteral("software\\VAZOVADEZOZARUR"),
                               QStringLiteral("savepassword"), RegistryValue::fromInteger(0)));
        QCOMPARE(store.valueNames(Hive::CurrentUser, key), QStringList{QStringLiteral("SavePassword")});
        QCOMPARE(store.value(Hive::CurrentUser, key, QStringLiteral("SAVEPASSWORD")), RegistryValue::fromInteger(0));
        QVERIFY(store.deleteValue(Hive::CurrentUser, key, QStringLiteral("savePassword")));
        QVERIFY(store.valueNames(Hive::CurrentUser, key).isEmpty());
        // Setting a value does not create its key; createKey() has to come first.
        QVERIFY(!store.setValue(Hive::CurrentUser, QStringLiteral("Missing"), QStringLiteral("x"),
                                RegistryValue::fromInteger(1)));
    }

    // A parent that is a regular file stops even root from writing the hive.
    void unwritableHiveRefusesWrites()
    {
        // A path that leads through a regular file fails whatever the user's rights, whereas a
        // read-only directory would not stop root.
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        FileRegistryStore store({paths().currentUser, blocker + QStringLiteral("/machine.reg")});
        QVERIFY(!store.createKey(Hive::LocalMachine, key));
        // The failed creation must not leave the key behind in memory, where it would seem to
        // exist.
        QVERIFY(!store.keyExists(Hive::LocalMachine, key));
        QVERIFY(!store.setValue(Hive::LocalMachine, QString(), QStringLiteral("x"), RegistryValue::fromInteger(1)));
        // Trouble with one hive does not keep the other from being written.
        QVERIFY(store.createKey(Hive::CurrentUser, key));
        QFile::remove(blocker);
    }

    void damagedHiveKeepsEveryReadableValue_data()
    {
        QTest::addColumn<QByteArray>("damage"); // empty: cut a written file of 200 values in half
        QTest::addColumn<bool>("survivorKept"); // "a\y = dword:2" still reads
        // The header line and one open key. The rows add one bad line "x" and usually the good
        // line "y", so the test can ask for the same two values each time.
        const QByteArray head = "kelvo-hive 1\n[a]\n";
        const QByteArray survivor = "y = dword:2\n";
        QTest::newRow("truncated mid-write") << QByteArray() << false;
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe garbage\n", 13) << false;
        // Every line here is readable; the missing last line alone makes the file count as
        // damaged.
        QTest::newRow("no end line") << head + survivor << true;
        QTest::newRow("bad escape") << head + "x = string:%G1\n" + survivor + "end\n" << true;
        // Numbers are unsigned, so a minus sign spoils the line.
        QTest::newRow("bad number") << head + "x = dword:-1\n" + survivor + "end\n" << true;
        // Three digits make one and a half bytes.
        QTest::newRow("odd hex") << head + "x = hex:abc\n" + survivor + "end\n" << true;
        // The byte c3 announces a second byte of a character, and 28 cannot be one.
        QTest::newRow("invalid utf-8") << head + "x = string:\xc3\x28\n" + survivor + "end\n" << true;
        // The first "x" belongs to no key and must not turn up under the key that follows.
        QTest::newRow("value before any key") << "kelvo-hive 1\nx = dword:1\n[a]\n" + survivor + "end\n" << true;
        // The value under the unreadable key line is dropped with it, not credited to another key.
        QTest::newRow("bad key line hides its values")
            << "kelvo-hive 1\n[a%G1]\nx = dword:1\n[a]\n" + survivor + "end\n"
            << true;
        // Without its line break, "12" may be the beginning of a longer number such as 123, so it
        // is dropped although it parses.
        QTest::newRow("cut last line is not trusted") << head + survivor + "x = dword:12" << true;
    }

    // Every value that can still be read is read; reading writes nothing; the first change keeps
    // a copy of the damaged file and saves the readable values with it.
    void damagedHiveKeepsEveryReadableValue()
    {
        QFETCH(QByteArray, damage);
        QFETCH(bool, survivorKept);
        const QString path = paths().currentUser;
        if (damage.isEmpty()) {
            FileRegistryStore writer(paths());
            QVERIFY(writer.createKey(Hive::CurrentUser, key));
            for (int i = 0; i < 200; ++i)
                QVERIFY(writer.setValue(Hive::CurrentUser, key, QStringLiteral("value%1").arg(i),
                                        RegistryValue::fromString(QStringLiteral("内容 %1").arg(i))));
            // The cut leaves "value1" before it and loses "value199", which the checks below rely
            // on.
            QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
        } else {
            // Lives only in this block: its destructor writes out the buffer and closes the file
            // before it is read below.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damage);
        }
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray damagedText = original.readAll();

        WarningCounter warnings;
        FileRegistryStore store(paths());
        QCOMPARE(store.value(Hive::CurrentUser, QStringLiteral("a"), QStringLiteral("y")).has_value(), survivorKept);
        QVERIFY(!store.value(Hive::CurrentUser, QStringLiteral("a"), QStringLiteral("x")));
        if (damage.isEmpty()) {
            QCOMPARE(store.value(Hive::CurrentUser, key, QStringLiteral("value1")),
                     RegistryValue::fromString(QStringLiteral("内容 1")));
            QVERIFY(!store.value(Hive::CurrentUser, key, QStringLiteral("value199")));
        }
        // Several reads of the same damaged file give one warning, not one each.
        QCOMPARE(warnings.count(), 1);
        // Reading alone has made no copy yet; that waits for the first change.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("user.reg")});

        // Several changes follow, so that a copy made at each of them would show in the file count
        // below.
        QVERIFY(store.createKey(Hive::CurrentUser, key));
        QVERIFY(store.setValue(Hive::CurrentUser, key, QStringLiteral("fresh"), RegistryValue::fromInteger(1)));
        QVERIFY(store.setValue(Hive::CurrentUser, key, QStringLiteral("fresher"), RegistryValue::fromInteger(2)));
        QFile copy(path + QStringLiteral(".damaged"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // The copy holds the damaged file byte for byte, including the parts that could not be
        // read.
        QCOMPARE(copy.readAll(), damagedText);
        QCOMPARE(QFileInfo(copy).permissions() & 0x0077, QFileDevice::Permissions());
        // One copy for one damage: the file written over it is clean.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), 2);

        // A fresh store shows that the rescued values were saved to the file and not just held in
        // memory.
        FileRegistryStore reader(paths());
        QCOMPARE(reader.value(Hive::CurrentUser, key, QStringLiteral("fresh")), RegistryValue::fromInteger(1));
        QCOMPARE(reader.value(Hive::CurrentUser, QStringLiteral("a"), QStringLiteral("y")).has_value(), survivorKept);
        if (damage.isEmpty())
            QVERIFY(reader.value(Hive::CurrentUser, key, QStringLiteral("value1")));
    }

    // A second damage later gets a copy of its own; the first copy stays.
    void laterDamageGetsItsOwnCopy()
    {
        const QString path = paths().currentUser;
        // The first text lacks the closing line, the second has no header. Each pass overwrites
        // the hive, so the second one damages the file that the first pass had saved in good
        // order.
        for (const QByteArray &damage : {QByteArray("kelvo-hive 1\n[a]\nx = dword:1\n"), QByteArray("garbage\n")}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damage);
            file.close();
            // The count is not looked at here; the counter keeps the expected warnings out of the
            // test output.
            WarningCounter warnings;
            FileRegistryStore store(paths());
            QVERIFY(store.createKey(Hive::CurrentUser, key));
        }
        QFile first(path + QStringLiteral(".damaged"));
        QFile second(path + QStringLiteral(".damaged-2"));
        QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("kelvo-hive 1\n[a]\nx = dword:1\n"));
        QCOMPARE(second.readAll(), QByteArray("garbage\n"));
    }

    // A hive that cannot be read at all (here: far above the size cap, like /dev/zero) reads as
    // empty and is never written over.
    void unreadableHiveIsNotWrittenOver()
    {
        const QString path = paths().currentUser;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 64 << 20 is 67108864 bytes, or 64 MiB.
        QVERIFY(file.resize(64 << 20)); // sparse: costs no disk
        file.close();
        WarningCounter warnings;
        FileRegistryStore store(paths());
        QVERIFY(!store.keyExists(Hive::CurrentUser, key));
        QVERIFY(!store.createKey(Hive::CurrentUser, key));
        QVERIFY(!store.setValue(Hive::CurrentUser, QString(), QStringLiteral("x"), RegistryValue::fromInteger(1)));
        // The size is unchanged, so neither refused write has truncated or replaced the file.
        QCOMPARE(QFileInfo(path).size(), qint64(64 << 20));
        QCOMPARE(warnings.count(), 1);
    }

    void hivePlaces()
    {
        // Points the user's configuration directory into the test's own, so the expected path does
        // not depend on who runs the test.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        const auto system = FileRegistryStore::defaultPaths(QString());
        QCOMPARE(system.currentUser, m_dir.filePath(QStringLiteral("config/kelvo/user.reg")));
        QCOMPARE(system.localMachine, QStringLiteral("/var/lib/kelvo/machine.reg"));
        // With a state directory given, both hives lie directly in it and XDG_CONFIG_HOME no
        // longer matters. Only the paths are compared; no store is opened on them.
        const auto state = FileRegistryStore::defaultPaths(QStringLiteral("/srv/state"));
        QCOMPARE(state.currentUser, QStringLiteral("/srv/state/user.reg"));
        QCOMPARE(state.localMachine, QStringLiteral("/srv/state/machine.reg"));
    }
};

// Runs the tests with a core application only, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_FileRegistryStore)
#include "tst_fileregistrystore.moc"
