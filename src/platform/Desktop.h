/*
 * Interface for opening a URL and setting the clipboard's text.
 */
#pragma once

#include <QString>

class Desktop
{
public:
    virtual ~Desktop() = default;
    virtual bool openUrl(const QString &url) = 0;
    virtual void setClipboardText(const QString &text) = 0;
};
