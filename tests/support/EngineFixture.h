#pragma once

#include "account/LoginSettings.h"
#include "core/AppContext.h"
#include "platform/factory/PlatformFactory.h"
#include "platform/sim/SimDesktop.h"
#include "service/ServiceProfile.h"
#include "support/RecordingPresenter.h"
#include "support/ScriptedAccountService.h"

#include <QTemporaryDir>

#include <memory>

// One run's engine objects on the simulated platform with a private state directory, the
// recording message seam and a scripted service.
struct EngineFixture {
    QTemporaryDir dir;
    ServiceProfile profile = ServiceProfile::builtIn();
    std::unique_ptr<Platform> platform = createPlatform({PlatformKind::Sim, dir.path()});
    RecordingPresenter messages;
    ScriptedAccountService service;
    std::unique_ptr<AppContext> app = std::make_unique<AppContext>(profile, *platform, messages);
    LoginSettings settings{platform->registry.get(), platform->secrets.get()};

    SimDesktop &desktop() { return static_cast<SimDesktop &>(*platform->desktop); }
    // A fresh run on the same state directory (the settings outlive the process).
    void restart()
    {
        app = std::make_unique<AppContext>(profile, *platform, messages);
        messages.shown.clear();
        service.calls.clear();
    }
};
