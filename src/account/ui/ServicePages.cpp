/*
 * Wraps the service in a fetch callback that captures it by reference, so the service must outlive
 * every copy of the callback.
 */
#include "account/ui/ServicePages.h"

#include "account/AccountService.h"

WebPane::Fetch servicePages(AccountService &service)
{
    return [&service](const QString &address, QObject *receiver, std::function<void(const QString &)> done) {
        service.fetchPage(address, receiver, std::move(done));
    };
}
