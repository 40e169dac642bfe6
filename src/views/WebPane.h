#pragma once

#include <QTextBrowser>

#include <functional>

// A light web pane for the banner and news pages: the page is fetched through the service's
// transport and shown as rich text. A page that cannot be fetched leaves the pane empty. Links
// open in the default browser.
class WebPane : public QTextBrowser
{
    Q_OBJECT
public:
    using Fetch = std::function<QString(const QString &address)>;
    using OpenLink = std::function<void(const QString &address)>;

    WebPane(Fetch fetch, OpenLink openLink, QWidget *parent = nullptr);

    // Loads the page after the current event has been handled, so showing a window never waits.
    void navigate(const QString &address);
    QString address() const { return m_address; }

Q_SIGNALS:
    void loaded(bool ok);

private:
    Fetch m_fetch;
    QString m_address;
};
