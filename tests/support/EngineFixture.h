#pragma once

#include "app/EngineAssembly.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimulationControl.h"
#include "service/ServiceProfile.h"
#include "support/RecordingPresenter.h"
#include "support/ScriptedAccountService.h"

#include <QTemporaryDir>

#include <memory>

// One run's engine, assembled as the programs assemble it, on the simulated platform with a
// private state directory, the recording message seam and a scripted service.
struct EngineFixture {
    QTemporaryDir dir;
    ServiceProfile profile = ServiceProfile::builtIn();
    RecordingPresenter messages;
    ScriptedAccountService service;
    std::unique_ptr<EngineAssembly> engine = assemble();
    // Shortcuts into the engine of the current run.
    AppContext *app = &engine->app();
    Platform *platform = &engine->platform();
    Settings *settings = &engine->settings();
    LinePanel *lines = &engine->lines();

    SimDesktop &desktop() { return *platform->simulation()->desktop(); }
    // A fresh run on the same state directory (the settings outlive the process).
    void restart()
    {
        engine.reset();
        engine = assemble();
        app = &engine->app();
        platform = &engine->platform();
        settings = &engine->settings();
        lines = &engine->lines();
        messages.shown.clear();
        service.calls.clear();
    }

private:
    std::unique_ptr<EngineAssembly> assemble()
    {
        ProgramOptions options;
        options.profile = profile;
        options.platform = {PlatformKind::Sim, dir.path()};
        return std::make_unique<EngineAssembly>(EngineSetup{options, &messages, nullptr, &service});
    }
};
