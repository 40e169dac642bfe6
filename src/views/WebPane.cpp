#include "views/WebPane.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

WebPane::WebPane(Fetch fetch, OpenLink openLink, QWidget *parent)
    : QTextBrowser(parent)
    , m_fetch(std::move(fetch))
{
    setOpenLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setProperty("webPane", true);
    connect(this, &QTextBrowser::anchorClicked, this, [this, openLink](const QUrl &url) {
        if (openLink)
            openLink(QUrl(m_address).resolved(url).toString());
    });
}

void WebPane::navigate(const QString &address)
{
    m_address = address;
    QPointer<WebPane> self(this);
    QTimer::singleShot(0, this, [self, address] {
        if (!self || !self->m_fetch)
            return;
        const QString page = self->m_fetch(address);
        // The window may have closed while the request waited.
        if (!self || self->m_address != address)
            return;
        if (page.isEmpty())
            self->clear();
        else
            self->setHtml(page);
        Q_EMIT self->loaded(!page.isEmpty());
    });
}
