/*
 * Starts the desktop program by taking the shared options out of the command line, creating the Qt
 * application with the rest and then running the interface.
 */
#include "app/ProgramOptions.h"
#include "app/gui/FontConfigWarmUp.h"
#include "app/gui/GuiProgram.h"
#include "core/SecretMemory.h"

#include <QApplication>

#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    SecretMemory::keepOutOfCoreDumps();
    // The font set-up runs beside the start of the application and the engine.
    FontConfigWarmUp fonts;
    std::vector<char *> rest;
    QStringList ours = ProgramOptions::takeFromArgv(argc, argv, &rest);
    // Counted before the closing null is added. QApplication keeps references to qtArgc and the
    // array, so both are declared before it and outlive it.
    int qtArgc = int(rest.size());
    rest.push_back(nullptr);
    QApplication app(qtArgc, rest.data());
    QCoreApplication::setApplicationName(QStringLiteral("kelvo"));
    // Removed before take(), whose option list does not include it. A bad option still wins over
    // help and exits with 1.
    const bool help = ours.removeAll(QStringLiteral("--help")) > 0;
    QString error;
    const auto options = ProgramOptions::take(ours, &error);
    if (!options) {
        std::fprintf(stderr, "kelvo: %s\n", qPrintable(error));
        return 1;
    }
    if (help) {
        std::printf("Usage: kelvo %s\n", qPrintable(ProgramOptions::usage()));
        return 0;
    }
    return runGuiProgram(app, *options, &fonts);
}
