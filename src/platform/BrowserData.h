#pragma once

// The program's own web session: cookies and cache of the embedded pages.
class BrowserData
{
public:
    virtual ~BrowserData() = default;
    virtual void endSession() = 0;
    virtual void clearCookies() = 0;
    virtual void clearCache() = 0;
};
