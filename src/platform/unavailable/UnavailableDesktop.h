#pragma once

#include "platform/Desktop.h"

// A session without a graphical desktop (kelvo-cli): no browser to open and no clipboard. Pages
// are not opened; the caller prints what matters (the download page of a forced update).
class UnavailableDesktop : public Desktop
{
public:
    bool openUrl(const QString &url) override;
    void setClipboardText(const QString &text) override;
};
