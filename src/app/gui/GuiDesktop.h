#pragma once

#include "platform/Desktop.h"

// The desktop of a graphical session: the default browser and the clipboard.
class GuiDesktop : public Desktop
{
public:
    bool openUrl(const QString &url) override;
    void setClipboardText(const QString &text) override;
};
