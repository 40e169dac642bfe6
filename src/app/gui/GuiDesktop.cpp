#include "app/gui/GuiDesktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QUrl>

bool GuiDesktop::openUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // Only web pages: an address from the service must not start another kind of program.
    if (!parsed.isValid() || (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https")))
        return false;
    // Without a browser launcher Qt would only print a warning: report the failure instead, and
    // the caller tells the user.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    return QDesktopServices::openUrl(parsed);
}

void GuiDesktop::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}
