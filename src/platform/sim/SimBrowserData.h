#pragma once

#include "platform/BrowserData.h"

// The simulated browsers record each call and answer with the scripted report.
class SimBrowserData : public BrowserData
{
public:
    BrowserCleaning clearCookies() override
    {
        calls << QStringLiteral("clearCookies");
        return cookiesAnswer;
    }
    BrowserCleaning clearCache() override
    {
        calls << QStringLiteral("clearCache");
        return cacheAnswer;
    }

    QStringList calls;
    BrowserCleaning cookiesAnswer;
    BrowserCleaning cacheAnswer;
};
