#include "cli/CliContext.h"
#include "views/GuiProgram.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvo"));
    QStringList args = app.arguments().mid(1);
    ServiceProfile profile = ServiceProfile::builtIn();
    PlatformOptions options;
    QString error;
    if (!applyGlobalOptions(args, profile, options, &error)) {
        std::fprintf(stderr, "kelvo: %s\n", qPrintable(error));
        return 1;
    }
    if (args.contains(QLatin1String("--help"))) {
        std::printf("Usage: kelvo [--profile FILE] [--platform linux|sim] [--state-dir DIR]\n");
        return 0;
    }
    return runGuiProgram(app, profile, options);
}
