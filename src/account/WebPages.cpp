/*
 * Hands an address to the platform's desktop and turns a failure into a message for the user and a
 * false result.
 */
#include "account/WebPages.h"

#include "core/AppContext.h"
#include "platform/Desktop.h"
#include "platform/Platform.h"

bool openWebPage(const AppContext &app, const QString &url)
{
    if (app.platform().desktop->openUrl(url))
        return true;
    app.inform(QStringLiteral("Unable to open the web page, please open it in a browser: %1").arg(url),
               QStringLiteral("无法打开网页，请在浏览器中打开：%1").arg(url));
    return false;
}
