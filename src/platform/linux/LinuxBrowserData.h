#pragma once

#include "platform/BrowserData.h"

#include <functional>

#include <sys/types.h>

// The cookie stores and caches of the desktop user's Firefox and Chromium-family browsers:
// cookies.sqlite (with its journal files) and cache2 of each Firefox profile, Cookies and the
// Cache and Code Cache directories of each Chromium-family profile. Nothing else is touched, no
// link is followed, and a browser that runs is left alone and reported.
class LinuxBrowserData : public BrowserData
{
public:
    struct Options {
        QString home; // the desktop user's home directory
        // Executable file names of the desktop user's running processes.
        std::function<QStringList()> runningExecutables;
    };
    // The real user's home when run through sudo (SUDO_USER), otherwise our own; processes of
    // that user read from /proc.
    static Options defaultOptions();
    // Executable names of the processes of one user, from /proc.
    static QStringList processesOf(uid_t uid);

    explicit LinuxBrowserData(Options options);

    BrowserCleaning clearCookies() override;
    BrowserCleaning clearCache() override;

private:
    enum class What { Cookies, Cache };
    BrowserCleaning clean(What what) const;

    Options m_options;
};
