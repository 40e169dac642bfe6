#pragma once

#include "platform/Desktop.h"

#include <QStringList>

// The simulated desktop records what would have opened and what would be on the clipboard.
class SimDesktop : public Desktop
{
public:
    bool openUrl(const QString &url) override
    {
        opened.append(url);
        return opens;
    }
    void setClipboardText(const QString &text) override { clipboard = text; }

    bool opens = true; // false: as if no browser were installed
    QStringList opened;
    QString clipboard;
};
