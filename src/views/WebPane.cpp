/*
 * Fetches pages through the function it is given and shows them in a text browser made on first
 * need. navigate() records the address and starts the fetch; the callback checks that this address
 * is still current, fills or clears the view and emits loaded().
 */
#include "views/WebPane.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

WebPane::WebPane(Fetch fetch, OpenLink openLink, QWidget *parent)
    : QFrame(parent)
    , m_fetch(std::move(fetch))
    , m_openLink(std::move(openLink))
{
    setProperty("webPane", true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QTextBrowser *WebPane::view()
{
    if (m_view)
        return m_view;
    m_view = new QTextBrowser(this);
    // Stops the browser from loading a clicked link itself; the handler below decides.
    m_view->setOpenLinks(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(m_verticalPolicy);
    connect(m_view, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        // Relative links resolve against the last navigated address: "b.htm" on "/news/a.htm"
        // becomes "/news/b.htm".
        if (m_openLink)
            m_openLink(QUrl(m_address).resolved(url).toString());
    });
    layout()->addWidget(m_view);
    return m_view;
}

void WebPane::setHtml(const QString &html)
{
    view()->setHtml(html);
}

void WebPane::clear()
{
    if (m_view)
        m_view->clear();
}

QString WebPane::toPlainText() const
{
    return m_view ? m_view->toPlainText() : QString();
}

void WebPane::setVerticalScrollBarPolicy(Qt::ScrollBarPolicy policy)
{
    // Remembered for view(), which applies it if the browser does not exist yet.
    m_verticalPolicy = policy;
    if (m_view)
        m_view->setVerticalScrollBarPolicy(policy);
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
