// The start-up framework's class-wide state, per run (a new engine starts fresh).
#pragma once

#include "framework/Modules.hpp"
#include "platform/scene/Engine.hpp"
#include "startup/AppStarter.hpp"
#include "startup/FrameworkSequence.hpp"

#include <memory>
#include <string>

namespace PallimorFramework::detail {

class FrameworkState final : public ih::EngineService {
public:
    // The current engine's state (made on first use); none without an engine.
    static FrameworkState& Get() { return ih::Engine::Current().GetService<FrameworkState>(); }
    static FrameworkState* Find() { return ih::Engine::FindCurrentService<FrameworkState>(); }

    std::shared_ptr<FrameworkSequence> lastSequence;
    bool appStartDone = false;
    AppStarter::PlayerContextInfo playerContext;
    std::unique_ptr<ModuleLoader> moduleLoader;
    std::string lastStage;
    // Initialise's listener of the test menu's reload requests.
    ih::Subscription reloadListener;
};

}  // namespace PallimorFramework::detail
