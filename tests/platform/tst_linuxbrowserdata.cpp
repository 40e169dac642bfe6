// Cleaning the cookies and caches of the desktop user's browsers, in a fake home.
#include "platform/linux/LinuxBrowserData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// Builds a home directory with Firefox, Chrome, Chromium and Brave profiles, some idle and some in
// use, runs the cookie or cache cleaning on it, and checks what is gone, what is kept and which
// browsers are reported as left running. Links from that home into a second directory show whether
// the cleaning follows them out. The home is filled before each test and emptied after it, so the
// expected count of removed files holds whatever ran before. The last test checks whose home is
// chosen under sudo.
void makeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// The target need not exist: the browsers' lock links below point at texts such as host-4243 that
// name no file.
void makeLink(const QString &target, const QString &link)
{
    QDir().mkpath(QFileInfo(link).path());
    QVERIFY(QFile::link(target, link));
}

} // namespace

class TestLinuxBrowserData : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QTemporaryDir m_outside;

    QString h(const QString &relative) const { return m_home.filePath(relative); }
    bool present(const QString &relative) const
    {
        // exists() follows a link and says no when its target is missing, so a link is asked for
        // first and counts as present even when it dangles.
        return QFileInfo(h(relative)).isSymLink() || QFileInfo::exists(h(relative));
    }

    LinuxBrowserData browsers() const
    {
        // Brave's process runs; the other browsers show it by their lock files.
        return LinuxBrowserData({m_home.path(), [] {
                                     // The list of running processes is supplied by the test, so
                                     // browsers really running on the machine do not change the
                                     // result.
                                     return QStringList{QStringLiteral("bash"), QStringLiteral("brave")};
                                 }});
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_home.isValid() && m_outside.isValid());
        const QString precious = m_outside.filePath(QStringLiteral("precious"));
        makeFile(precious);
        // This file and Cache/data below bear the names that a cleaning looks for, so one that
        // went through a linked profile or cache directory would delete them and be caught.
        makeFile(m_outside.filePath(QStringLiteral("Cookies")));
        makeFile(m_outside.filePath(QStringLiteral("Cache/data")));

        // Firefox: one idle profile, one in use.
        for (const char *name :
             {"cookies.sqlite", "cookies.sqlite-wal", "cookies.sqlite-shm", "places.sqlite", "prefs.js"})
            makeFile(h(QStringLiteral(".mozilla/firefox/abc.default/") + QLatin1String(name)));
        // The link has the name of a cookie file that belongs to the idle profile. It has to stay,
        // and so does the file it points at.
        makeLink(precious, h(QStringLiteral(".mozilla/firefox/abc.default/cookies.sqlite-journal")));
        makeFile(h(QStringLiteral(".cache/mozilla/firefox/abc.default/cache2/entries/0A1B")));
        makeFile(h(QStringLiteral(".cache/mozilla/firefox/abc.default/startupCache/scriptCache.bin")));
        makeFile(h(QStringLiteral(".mozilla/firefox/busy.default/cookies.sqlite")));
        // Firefox marks a profile in use with a lock link whose target is an address and a process
        // number, not a file. Only this profile is locked, so abc.default beside it can still be
        // cleaned.
        makeLink(QStringLiteral("127.0.1.1:+4242"), h(QStringLiteral(".mozilla/firefox/busy.default/lock")));
        makeFile(h(QStringLiteral(".cache/mozilla/firefox/busy.default/cache2/entries/0C")));

        // Google Chrome, idle, with links pointing out of the home at every level.
        for (const char *name : {"Default/Cookies", "Default/Network/Cookies", "Default/Network/Cookies-journal",
                                 "Default/Bookmarks", "Default/Cache/data_0", "Default/Code Cache/js/index"})
            makeFile(h(QStringLiteral(".config/google-chrome/") + QLatin1String(name)));
        makeLink(precious, h(QStringLiteral(".config/google-chrome/Default/Code Cache/js/outside")));
        // The whole profile is a link to the outside directory, where a file called Cookies lies
        // directly inside.
        makeLink(m_outside.path(), h(QStringLiteral(".config/google-chrome/Profile 1")));
        makeFile(h(QStringLiteral(".cache/google-chrome/Default/Cache/Cache_Data/f_000001")));
        makeLink(m_outside.filePath(QStringLiteral("Cache")),
                 h(QStringLiteral(".cache/google-chrome/Profile 2/Cache")));

        // Chromium in use (its lock), Brave in use (its process).
        makeFile(h(QStringLiteral(".config/chromium/Default/Cookies")));
        makeLink(QStringLiteral("host-4243"), h(QStringLiteral(".config/chromium/SingletonLock")));
        makeFile(h(QStringLiteral(".cache/chromium/Default/Cache/data")));
        // Brave has no lock here, so the process list alone shows that it is in use.
        makeFile(h(QStringLiteral(".config/BraveSoftware/Brave-Browser/Default/Network/Cookies")));
    }

    void cleanup()
    {
        // Without this the next init() would fail, because QFile::link does not replace a link
        // that is already there. The empty home is made again since m_home lives as long as the
        // test object.
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(m_home.path());
    }

    void cookiesGoAndNothingElse()
    {
        const BrowserCleaning report = browsers().clearCookies();
        QVERIFY2(report.ok(), qPrintable(report.failures.join(u'\n')));
        // Firefox is reported although its idle profile was cleaned: one profile in use is enough
        // to name the browser.
        QCOMPARE(report.leftRunning,
                 (QStringList{QStringLiteral("Firefox"), QStringLiteral("Chromium"), QStringLiteral("Brave")}));
        // Three files from Firefox's idle profile (the database, -wal and -shm) and three from
        // Chrome's Default (Cookies, Network/Cookies and its journal). The linked journal in the
        // Firefox profile is not counted.
        QCOMPARE(report.removed, 6);
        for (const char *gone :
             {".mozilla/firefox/abc.default/cookies.sqlite", ".mozilla/firefox/abc.default/cookies.sqlite-wal",
              ".mozilla/firefox/abc.default/cookies.sqlite-shm", ".config/google-chrome/Default/Cookies",
              ".config/google-chrome/Default/Network/Cookies"})
            QVERIFY2(!present(QLatin1String(gone)), gone);
        for (const char *kept :
             {".mozilla/firefox/abc.default/places.sqlite", ".mozilla/firefox/abc.default/prefs.js",
              ".mozilla/firefox/abc.default/cookies.sqlite-journal", // a link: left alone
              ".mozilla/firefox/busy.default/cookies.sqlite", ".config/google-chrome/Default/Bookmarks",
              ".config/google-chrome/Default/Cache/data_0", ".config/chromium/Default/Cookies",
              ".config/BraveSoftware/Brave-Browser/Default/Network/Cookies",
              ".cache/mozilla/firefox/abc.default/cache2/entries/0A1B"})
            QVERIFY2(present(QLatin1String(kept)), kept);
        QVERIFY(QFile::exists(m_outside.filePath(QStringLiteral("precious"))));
        QVERIFY(QFile::exists(m_outside.filePath(QStringLiteral("Cookies"))));
    }

    void cachesGoAndNothingElse()
    {
        const BrowserCleaning report = browsers().clearCache();
        QVERIFY2(report.ok(), qPrintable(report.failures.join(u'\n')));
        QCOMPARE(report.leftRunning,
                 (QStringList{QStringLiteral("Firefox"), QStringLiteral("Chromium"), QStringLiteral("Brave")}));
        // Chrome's caches are removed below both .config and .cache. Code Cache holds a link to
        // the outside file, which goes with the directory while its target stays.
        for (const char *gone : {".cache/mozilla/firefox/abc.default/cache2", ".config/google-chrome/Default/Cache",
                                 ".config/google-chrome/Default/Code Cache", ".cache/google-chrome/Default/Cache"})
            QVERIFY2(!present(QLatin1String(gone)), gone);
        // startupCache lies beside the removed cache2 in the same idle profile, so it is cache2
        // that goes and not the profile's whole cache directory.
        for (const char *kept :
             {".cache/mozilla/firefox/abc.default/startupCache/scriptCache.bin",
              ".cache/mozilla/firefox/busy.default/cache2/entries/0C", ".cache/chromium/Default/Cache/data",
              ".config/google-chrome/Default/Cookies", ".config/google-chrome/Profile 1",
              ".cache/google-chrome/Profile 2/Cache", ".mozilla/firefox/abc.default/cookies.sqlite"})
            QVERIFY2(present(QLatin1String(kept)), kept);
        // What the links point at outside the home is untouched, including through a linked
        // profile and a linked cache directory.
        for (const char *kept : {"precious", "Cookies", "Cache/data"})
            QVERIFY2(QFile::exists(m_outside.filePath(QLatin1String(kept))), kept);
    }

    void nothingInstalledIsNothingToDo()
    {
        QTemporaryDir empty;
        // A firefox process is reported, yet this home has no Firefox profile, so the process
        // alone must not put the browser on the list.
        LinuxBrowserData none({empty.path(), [] { return QStringList{QStringLiteral("firefox")}; }});
        const BrowserCleaning report = none.clearCache();
        QVERIFY(report.ok());
        QVERIFY(report.leftRunning.isEmpty()); // a browser without a profile here is not ours
        QCOMPARE(report.removed, 0);
    }

    void sudoCleansTheInvokingUsersHome()
    {
        if (geteuid() != 0)
            QSKIP("needs root to stand for a sudo run");
        const passwd *nobody = getpwnam("nobody");
        if (!nobody)
            QSKIP("no user nobody");
        // The variable is set only while the defaults are worked out and removed before the
        // comparison, so that a failing check cannot leave it behind.
        qputenv("SUDO_USER", "nobody");
        const LinuxBrowserData::Options options = LinuxBrowserData::defaultOptions();
        qunsetenv("SUDO_USER");
        QCOMPARE(options.home, QString::fromLocal8Bit(nobody->pw_dir));
    }
};

QTEST_GUILESS_MAIN(TestLinuxBrowserData)
#include "tst_linuxbrowserdata.moc"
