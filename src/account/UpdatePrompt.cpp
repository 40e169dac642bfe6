/*
 * Offers the download of a newer client and leaves the answer in the session, where the login flow
 * reads it once the prompt has closed.
 */
#include "account/UpdatePrompt.h"

#include "account/WebPages.h"
#include "core/AppContext.h"
#include "platform/Platform.h"

UpdatePrompt::UpdatePrompt(AppContext &app, QObject *parent)
    : QObject(parent)
    , m_app(app)
{
}

Captions UpdatePrompt::captions() const
{
    // Captions are set at every show, so the design texts are the Simplified ones.
    static const CaptionTable table = {
        {u"window"_qs, u"软件更新"_qs, u"Update"_qs, u"软件更新"_qs, {}},
        {u"sLabel1"_qs, u"已经有新版，请立即下载更新，否则可能无法使用"_qs,
         u"There have been updated version, the old version may not be available, we strongly recommend that you "
         u"download the latest version"_qs,
         u"已经有新版，请立即下载更新，否则可能无法使用"_qs, {}},
        {u"sButton1"_qs, u"立即下载"_qs, u"Download"_qs, u"立即下载"_qs, {}},
        {u"sButton2"_qs, u"下次再说"_qs, u"Cancel"_qs, u"下次再说"_qs, {}},
    };
    return captionsFor(table, m_app.session.langmode);
}

void UpdatePrompt::download()
{
    openWebPage(m_app, m_app.session.downloadurl);
    // Written before closeRequested, because the login flow looks at the choice as soon as the
    // window is gone.
    m_app.session.updatechoice = QStringLiteral("2");
    Q_EMIT closeRequested();
}

void UpdatePrompt::later()
{
    // Leaves updatechoice untouched, so closing the prompt this way records no download.
    Q_EMIT closeRequested();
}
