#pragma once

#include <QFrame>

#include <functional>

class QTextBrowser;

// A light web pane for the banner and news pages: the page is fetched in the background through
// the service's transport and shown as rich text; nothing waits for it. A page that cannot be
// fetched leaves the pane empty. Links open in the default browser.
// Until it has something to show the pane is a plain white frame: the rich-text view is made for
// the first page, so a window that opens with a pane does not wait for it.
class WebPane : public QFrame
{
    Q_OBJECT
public:
    // Starts fetching a page and returns at once; done runs later with the page (empty when it
    // could not be fetched), and not at all once receiver has gone.
    using Fetch = std::function<void(const QString &address, QObject *receiver,
                                     std::function<void(const QString &page)> done)>;
    using OpenLink = std::function<void(const QString &address)>;

    WebPane(Fetch fetch, OpenLink openLink, QWidget *parent = nullptr);

    // Starts loading the page and returns at once; the pane shows it when it arrives.
    void navigate(const QString &address);
    QString address() const { return m_address; }

    // What the pane shows: a page's rich text, or nothing.
    void setHtml(const QString &html);
    void clear();
    QString toPlainText() const;
    void setVerticalScrollBarPolicy(Qt::ScrollBarPolicy policy);

Q_SIGNALS:
    void loaded(bool ok);

private:
    QTextBrowser *view();

    Fetch m_fetch;
    OpenLink m_openLink;
    QString m_address;
    Qt::ScrollBarPolicy m_verticalPolicy = Qt::ScrollBarAsNeeded;
    QTextBrowser *m_view = nullptr;
};
