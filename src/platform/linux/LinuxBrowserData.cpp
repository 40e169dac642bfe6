/*
 * Deletes cookie stores or disk caches below one home directory, leaving out whatever belongs to a
 * browser that seems to be running. Both public clearing calls go through one shared pass, which
 * takes a single list of running executables, handles Firefox profile by profile and then walks a
 * table of Chromium-family browsers. Lock entries on disk are a second sign of a running browser
 * beside that list. Removals, failures and skipped browsers gather in one report, which is handed
 * back to the caller.
 */
#include "platform/linux/LinuxBrowserData.h"

#include "platform/linux/NoFollowDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The warning threshold keeps this file's debug messages silent until logging rules enable the
// category.
Q_LOGGING_CATEGORY(lcBrowserData, "kelvo.platform.browserdata", QtWarningMsg)

namespace {

// Executables are compared by exact name, so entries sharing one are held back together: a running
// "chrome" makes the stable, beta and dev folders count as in use, where they exist.
struct ChromiumBrowser {
    const char *displayName;
    const char *folder; // below ~/.config and ~/.cache
    QStringList executables;
};

const QList<ChromiumBrowser> &chromiumBrowsers()
{
    static const QList<ChromiumBrowser> browsers = {
        {"Google Chrome", "google-chrome", {QStringLiteral("chrome")}},
        {"Google Chrome Beta", "google-chrome-beta", {QStringLiteral("chrome")}},
        {"Google Chrome Dev", "google-chrome-unstable", {QStringLiteral("chrome")}},
        {"Chromium", "chromium", {QStringLiteral("chromium"), QStringLiteral("chromium-browser")}},
        {"Brave", "BraveSoftware/Brave-Browser", {QStringLiteral("brave")}},
        {"Microsoft Edge", "microsoft-edge", {QStringLiteral("msedge")}},
        {"Microsoft Edge Beta", "microsoft-edge-beta", {QStringLiteral("msedge")}},
        {"Vivaldi", "vivaldi", {QStringLiteral("vivaldi-bin")}},
        {"Opera", "opera", {QStringLiteral("opera")}},
    };
    return browsers;
}

const QStringList firefoxExecutables = {QStringLiteral("firefox"), QStringLiteral("firefox-esr"),
                                        QStringLiteral("firefox-bin")};
// The -wal, -shm and -journal files are SQLite's companions to the database. They go with it,
// since a leftover journal could be applied to a database created later under the same name.
const QStringList firefoxCookieFiles = {QStringLiteral("cookies.sqlite"), QStringLiteral("cookies.sqlite-wal"),
                                        QStringLiteral("cookies.sqlite-shm"), QStringLiteral("cookies.sqlite-journal")};
// The store may sit directly in the profile or in its Network directory, so both places are tried.
const QStringList chromiumCookieFiles = {QStringLiteral("Cookies"), QStringLiteral("Cookies-journal"),
                                         QStringLiteral("Network/Cookies"), QStringLiteral("Network/Cookies-journal")};
const QStringList chromiumCacheDirs = {QStringLiteral("Cache"), QStringLiteral("Code Cache")};

bool anyRuns(const QStringList &running, const QStringList &executables)
{
    for (const QString &name : executables) {
        if (running.contains(name))
            return true;
    }
    return false;
}

// Several Firefox profiles can be skipped in one pass, yet the browser is listed once.
void noteRunning(BrowserCleaning &report, const QString &name)
{
    if (!report.leftRunning.contains(name))
        report.leftRunning << name;
}

// Splits "Network/Cookies" into its directory and file name below dir.
void removeFileBelow(const NoFollowDir &dir, const QString &relative, BrowserCleaning &report)
{
    // For "Network/Cookies" the slash is at 7: left(7) gives "Network" and mid(8) gives "Cookies".
    // A parent that cannot be opened is passed over without a failure entry.
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        dir.removeFile(relative, report.removed, report.failures);
        return;
    }
    const NoFollowDir parent = dir.sub(relative.left(slash));
    if (parent.isValid())
        parent.removeFile(relative.mid(slash + 1), report.removed, report.failures);
}

} // namespace

LinuxBrowserData::Options LinuxBrowserData::defaultOptions()
{
    Options options;
    uid_t owner = getuid();
    options.home = QDir::homePath();
    // Run through sudo, the browsers are those of the user who typed the command.
    const QByteArray sudoUser = qgetenv("SUDO_USER");
    // Home and owner change together, so the processes examined belong to the user whose files are
    // cleaned. If the name has no passwd entry, both keep their earlier values.
    if (geteuid() == 0 && !sudoUser.isEmpty() && sudoUser != "root") {
        if (const passwd *pw = getpwnam(sudoUser.constData())) {
            options.home = QFile::decodeName(pw->pw_dir);
            owner = pw->pw_uid;
        }
    }
    // The owner is captured by value because the function runs later, once for each cleaning, and
    // then reads /proc afresh.
    options.runningExecutables = [owner] { return processesOf(owner); };
    return options;
}

QStringList LinuxBrowserData::processesOf(uid_t uid)
{
    QStringList names;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        struct stat st;
        const QString dir = QStringLiteral("/proc/") + entry;
        // Names such as "self" are not numbers and are dropped before the stat. A process that
        // ended since the listing fails the stat and is skipped too.
        if (!numeric || ::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != uid)
            continue;
        // The link gives the full file name, while comm is cut to 15 characters and can be changed
        // by the process, so comm serves only when the link yields nothing.
        const QString exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
        if (!exe.isEmpty()) {
            names << QFileInfo(exe).fileName();
            continue;
        }
        QFile comm(dir + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    return names;
}

LinuxBrowserData::LinuxBrowserData(Options options)
    : m_options(std::move(options))
{
}

BrowserCleaning LinuxBrowserData::clearCookies()
{
    // A Linux browser has no shared session to end: its own process holds it.
    return clean(What::Cookies);
}

BrowserCleaning LinuxBrowserData::clearCache()
{
    return clean(What::Cache);
}

BrowserCleaning LinuxBrowserData::clean(What what) const
{
    BrowserCleaning report;
    const NoFollowDir home = NoFollowDir::open(m_options.home);
    if (!home.isValid()) {
        qCDebug(lcBrowserData) << "no home directory at" << m_options.home;
        return report;
    }
    // Without a process lister the list is empty, and the lock entries alone decide what is in
    // use.
    const QStringList running = m_options.runningExecutables ? m_options.runningExecutables() : QStringList();

    // Firefox: one lock link per profile while it runs.
    const QString firefox = QStringLiteral("Firefox");
    const NoFollowDir firefoxProfiles = home.sub(QStringLiteral(".mozilla/firefox"));
    const bool firefoxRuns = anyRuns(running, firefoxExecutables);
    // The lock is looked for under .mozilla/firefox even when caches are cleaned, as the cache
    // directory of the same name holds only the cached data. A running Firefox process holds back
    // every profile, locked or not.
    auto profileRuns = [&](const QString &profile) {
        return firefoxRuns || firefoxProfiles.sub(profile).exists(QStringLiteral("lock"));
    };
    const NoFollowDir firefoxBase = what == What::Cookies ? home.sub(QStringLiteral(".mozilla/firefox"))
                                                          : home.sub(QStringLiteral(".cache/mozilla/firefox"));
    for (const QString &profile : firefoxBase.subdirectories()) {
        if (profileRuns(profile)) {
            noteRunning(report, firefox);
            continue;
        }
        const NoFollowDir dir = firefoxBase.sub(profile);
        if (what == What::Cookies) {
            for (const QString &file : firefoxCookieFiles)
                dir.removeFile(file, report.removed, report.failures);
        } else {
            dir.removeTree(QStringLiteral("cache2"), report.removed, report.failures);
        }
    }

    // Chromium family: one SingletonLock per browser while it runs.
    for (const ChromiumBrowser &browser : chromiumBrowsers()) {
        const QString folder = QLatin1String(browser.folder);
        const NoFollowDir config = home.sub(QStringLiteral(".config/") + folder);
        const NoFollowDir cache = home.sub(QStringLiteral(".cache/") + folder);
        // One of the two directories is enough to go on, so a cache left behind without its
        // configuration is still cleaned.
        if (!config.isValid() && !cache.isValid())
            continue;
        if (anyRuns(running, browser.executables) || config.exists(QStringLiteral("SingletonLock"))) {
            noteRunning(report, QLatin1String(browser.displayName));
            continue;
        }
        if (what == What::Cookies) {
            // Every subdirectory is treated as a profile, whatever its name, so additional
            // profiles need no list.
            for (const QString &profile : config.subdirectories()) {
                const NoFollowDir dir = config.sub(profile);
                for (const QString &file : chromiumCookieFiles)
                    removeFileBelow(dir, file, report);
            }
            continue;
        }
        // Cache directories can lie under either base, so the same names are removed from both.
        for (const NoFollowDir *base : {&config, &cache}) {
            for (const QString &profile : base->subdirectories()) {
                const NoFollowDir dir = base->sub(profile);
                for (const QString &cacheDir : chromiumCacheDirs)
                    dir.removeTree(cacheDir, report.removed, report.failures);
            }
        }
    }
    for (const QString &failure : std::as_const(report.failures))
        qCDebug(lcBrowserData) << "not removed:" << failure;
    return report;
}
