#pragma once

#include <QString>
#include <QStringList>

// What one cleaning did. A browser that runs is left alone: that is reported, not a failure.
struct BrowserCleaning {
    QStringList leftRunning; // display names of the browsers left alone because they run
    QStringList failures;    // "path: reason" of what could not be removed
    int removed = 0;         // files and directories removed, counting each tree once

    bool ok() const { return failures.isEmpty(); }
};

// The cookies and caches of the desktop user's web browsers, wiped before an IP change.
class BrowserData
{
public:
    virtual ~BrowserData() = default;
    // Ends the browsers' sessions where the platform has such a thing, then removes their cookie
    // stores.
    virtual BrowserCleaning clearCookies() = 0;
    virtual BrowserCleaning clearCache() = 0;
};
