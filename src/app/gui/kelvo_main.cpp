#include "app/ProgramOptions.h"
#include "app/gui/GuiProgram.h"
#include "app/gui/StartupWarmUp.h"
#include "core/SecretMemory.h"

#include <QApplication>

#include <cstdio>
#include <vector>

namespace {

int run(QApplication &app, QStringList ours, StartupWarmUp &warmUp)
{
    QCoreApplication::setApplicationName(QStringLiteral("kelvo"));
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
    return runGuiProgram(app, *options, &warmUp);
}

} // namespace

int main(int argc, char *argv[])
{
    SecretMemory::keepOutOfCoreDumps();
    // The font set-up and the image reader's start run beside the start of the application and
    // the engine.
    StartupWarmUp warmUp;
    std::vector<char *> rest;
    QStringList ours = ProgramOptions::takeFromArgv(argc, argv, &rest);
    int qtArgc = int(rest.size());
    rest.push_back(nullptr);
    QApplication app(qtArgc, rest.data());
    warmUp.applicationStarted();
    const int status = run(app, std::move(ours), warmUp);
    // Done before the application goes: the warm-up may still be reading an image.
    warmUp.wait();
    return status;
}
