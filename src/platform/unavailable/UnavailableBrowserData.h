#pragma once

#include "platform/BrowserData.h"

// No browser data to clean on this platform: every call does nothing.
class UnavailableBrowserData : public BrowserData
{
public:
    void endSession() override {}
    void clearCookies() override {}
    void clearCache() override {}
};
