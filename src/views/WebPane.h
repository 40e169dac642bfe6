#pragma once

#include <QTextBrowser>

#include <functional>

class AccountService;

// A light web pane for the banner and news pages: the page is fetched in the background through
// the service's transport and shown as rich text; nothing waits for it. A page that cannot be fetched leaves the pane empty. Links
// open in the default browser.
class WebPane : public QTextBrowser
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

    // The pages of the account service.
    static Fetch fetchThrough(AccountService &service);

Q_SIGNALS:
    void loaded(bool ok);

private:
    Fetch m_fetch;
    QString m_address;
};
