#include "views/WebPane.h"

#include "account/AccountService.h"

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
    if (!m_fetch)
        return;
    m_fetch(address, this, [this, address](const QString &page) {
        // A later navigation replaced this one.
        if (m_address != address)
            return;
        if (page.isEmpty())
            clear();
        else
            setHtml(page);
        Q_EMIT loaded(!page.isEmpty());
    });
}

WebPane::Fetch WebPane::fetchThrough(AccountService &service)
{
    return [&service](const QString &address, QObject *receiver, std::function<void(const QString &)> done) {
        service.fetchPage(address, receiver, std::move(done));
    };
}
