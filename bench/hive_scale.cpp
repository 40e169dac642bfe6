// The settings store on a large hive: a user hive of 20,000 values (default) read the way a
// command reads it (the login settings' reads, each of which loads the file afresh), and one
// value written. Reports the time of one load and of the whole sequence. Options: --values N.

#include "platform/linux/FileRegistryStore.h"
#include "settings/RegistryKey.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int count = 20000;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--values"));
    if (at >= 0 && at + 1 < args.size())
        count = args[at + 1].toInt();

    QTemporaryDir dir;
    FileRegistryStore store(FileRegistryStore::defaultPaths(dir.path()));
    {
        // Built in one document and written once, as a hive grown over time would look.
        RegistryKey key(store);
        key.openuserkey();
        key.selectvalue(QStringLiteral("first"));
        key.writestr(QStringLiteral("x"));
    }
    QFile file(store.hivePath(Hive::CurrentUser));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QByteArray text = file.readAll();
    file.close();
    QByteArray values;
    for (int i = 0; i < count; ++i)
        values += "value" + QByteArray::number(i) + " = string:text " + QByteArray::number(i) + '\n';
    text.replace("\nend\n", '\n' + values + "end\n");
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(text);
    file.close();

    QElapsedTimer timer;
    timer.start();
    const bool found =
        store.value(Hive::CurrentUser, RegistryKey::userKey, QStringLiteral("value%1").arg(count - 1)).has_value();
    const qint64 oneLoad = timer.elapsed();

    timer.restart();
    RegistryKey key(store);
    key.openuserkey();
    for (const char *name : {"savepassword", "username", "password", "savelang", "aclcheck", "redialcheck"}) {
        key.selectvalue(QLatin1String(name));
        key.valuetype();
    }
    key.selectvalue(QStringLiteral("savelang"));
    key.writestr(QStringLiteral("1"));
    const qint64 sequence = timer.elapsed();

    std::printf("hive of %d values (%lld KiB): one load %lld ms, open + 6 reads + 1 write %lld ms%s\n", count,
                qint64(text.size()) / 1024, oneLoad, sequence, found ? "" : " (LAST VALUE NOT FOUND)");
    return 0;
}
