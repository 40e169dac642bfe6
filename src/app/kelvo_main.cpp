#include "cli/CliContext.h"
#include "core/SecretMemory.h"
#include "views/GuiProgram.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char *argv[])
{
    SecretMemory::keepOutOfCoreDumps();
    // Our global options are taken out before Qt sees the arguments: Qt reads "--platform" as
    // the name of its own display plugin (that one stays available as QT_QPA_PLATFORM).
    QStringList ours;
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const bool global = !std::strcmp(argv[i], "--profile") || !std::strcmp(argv[i], "--platform") ||
                            !std::strcmp(argv[i], "--state-dir");
        if (global || !std::strcmp(argv[i], "--help")) {
            ours << QString::fromLocal8Bit(argv[i]);
            if (global && i + 1 < argc)
                ours << QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        rest.push_back(argv[i]);
    }
    int qtArgc = int(rest.size());
    rest.push_back(nullptr);
    QApplication app(qtArgc, rest.data());
    QCoreApplication::setApplicationName(QStringLiteral("kelvo"));
    ServiceProfile profile = ServiceProfile::builtIn();
    PlatformOptions options;
    QString error;
    if (!applyGlobalOptions(ours, profile, options, &error)) {
        std::fprintf(stderr, "kelvo: %s\n", qPrintable(error));
        return 1;
    }
    if (ours.contains(QLatin1String("--help"))) {
        std::printf("Usage: kelvo [--profile FILE] [--platform linux|sim] [--state-dir DIR]\n");
        return 0;
    }
    return runGuiProgram(app, profile, options);
}
