// The folders of src/ depend on each other one way (docs/architecture.md): a file includes only
// headers of its own folder and of folders on a lower level.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

namespace {

// The order of docs/architecture.md, lowest first; folders on one level include none of each other.
const QMap<QString, int> &levels()
{
    // The key is the whole folder path, so a subfolder does not inherit its parent's level:
    // platform is 0 while platform/sim is 3. The numbers are only compared with each other; gaps
    // and negative values have no meaning of their own.
    static const QMap<QString, int> all = {
        {QStringLiteral("modules/bus"), -2},
        {QStringLiteral("modules/netlink"), -2},
        {QStringLiteral("modules/nftables"), -2},
        {QStringLiteral("modules/opencc"), -2},
        {QStringLiteral("core"), -1},
        {QStringLiteral("platform"), 0},
        {QStringLiteral("settings"), 1},
        {QStringLiteral("service"), 1},
        {QStringLiteral("control"), 1},
        {QStringLiteral("views"), 1},
        {QStringLiteral("platform/unavailable"), 1},
        {QStringLiteral("lines"), 2},
        {QStringLiteral("account"), 2},
        {QStringLiteral("netconfig"), 2},
        {QStringLiteral("platform/linux"), 2},
        {QStringLiteral("connection"), 3},
        {QStringLiteral("platform/sim"), 3},
        {QStringLiteral("platform/x11"), 3},
        {QStringLiteral("platform/helper"), 3},
        {QStringLiteral("account/ui"), 3},
        {QStringLiteral("lines/ui"), 3},
        {QStringLiteral("settings/ui"), 3},
        {QStringLiteral("mainwindow"), 4},
        {QStringLiteral("platform/factory"), 4},
        {QStringLiteral("app"), 5},
        {QStringLiteral("mainwindow/ui"), 5},
        {QStringLiteral("cli"), 6},
        {QStringLiteral("app/gui"), 6},
        {QStringLiteral("netd"), 6},
    };
    return all;
}

// Arrows still pointing up, each until its own change turns it: none now.
const QStringList stillUpward;

} // namespace

class FolderOrderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Reads the sources as text and gathers every violation before failing, so one run lists them
    // all.
    void includesPointDown()
    {
        const QDir src(QStringLiteral(KELVO_SOURCE_DIR "/src"));
        QVERIFY(src.exists());
        // MultilineOption lets ^ match at the start of each line instead of only at the start of
        // the file. Includes in angle brackets do not match, and since nothing is preprocessed, an
        // include in an inactive #if branch counts too.
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                                QRegularExpression::MultilineOption);
        QStringList wrong;
        int files = 0;
        QDirIterator it(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = src.relativeFilePath(it.next());
            // Cuts off the file name: "platform/sim/SimRouteTable.h" gives "platform/sim". A file
            // directly in src gives an empty string, which has no level and is reported below.
            const QString folder = file.section(QLatin1Char('/'), 0, -2);
            if (!levels().contains(folder)) {
                wrong << QStringLiteral("%1: the folder %2 has no place in the order").arg(file, folder);
                continue;
            }
            QFile f(src.filePath(file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            ++files;
            auto matches = include.globalMatch(QString::fromUtf8(f.readAll()));
            while (matches.hasNext()) {
                const QString header = matches.next().captured(1);
                const QString target = header.section(QLatin1Char('/'), 0, -2);
                // A folder missing from the table is passed over as a target, but if it lies in
                // src, its own files are reported by the check above.
                if (target.isEmpty() || target == folder || !levels().contains(target))
                    continue; // a neighbour, or not one of ours (generated headers)
                const QString arrow = file + QStringLiteral(" -> ") + header;
                // Equal levels are refused as well: settings (1) may not include service (1),
                // while account/ui (3) may include account (2). Both folders are known to be in
                // the table here, so value() cannot fall back to its default of 0, which is a real
                // level.
                if (levels().value(target) >= levels().value(folder) && !stillUpward.contains(arrow))
                    wrong << arrow;
            }
        }
        // An empty scan would find nothing wrong and pass.
        QVERIFY(files > 0);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(FolderOrderTest)
#include "tst_folderorder.moc"
