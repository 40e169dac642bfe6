/*
 * Passes the arguments after the program name to runCli and returns its status.
 */
#include "cli/CliContext.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvo-cli"));
    return runCli(app.arguments().mid(1));
}
