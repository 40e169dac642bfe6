#include "cli/CliContext.h"
#include "core/SecretMemory.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    SecretMemory::keepOutOfCoreDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvo-cli"));
    return runCli(app.arguments().mid(1));
}
