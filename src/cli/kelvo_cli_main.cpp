#include "cli/CliContext.h"
#include "core/SecretMemory.h"
#include "service/HttpTransport.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// Whether the command line names a command that logs in to the service. An option's value that
// happens to be such a word costs no more than a library loaded for nothing.
bool asksTheService(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char *command : {"lines", "speedtest", "connect", "password-change"}) {
            if (std::strcmp(argv[i], command) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    SecretMemory::keepOutOfCoreDumps();
    // The HTTP library and what it links are about half of what such a command loads: another
    // processor loads them while this one sets the program up.
    if (asksTheService(argc, argv))
        HttpTransport::loadInBackground();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvo-cli"));
    const int status = runCli(app.arguments().mid(1));
    HttpTransport::waitForBackground();
    return status;
}
