/*
 * Runs the start-up steps in a fixed order and hands over to a chain of handlers that takes the
 * game to play. What must outlast a call, namely the player context, the module loader and the
 * reload listener, is kept in FrameworkState. A reload request builds a shorter chain and leaves
 * services, saves and modules alone.
 */
#include "startup/AppStarter.hpp"

#include "_Game/Menus/TestMenu.hpp"
#include "framework/FrameworkSettings.hpp"
#include "persistence/SaveMaster.hpp"
#include "persistence/ZoneMaster.hpp"
#include "platform/app/AppInfo.hpp"
#include "platform/app/Application.hpp"
#include "platform/app/Display.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "services/AnalyticsService.hpp"
#include "startup/FrameworkHandlers.hpp"
#include "startup/FrameworkState.hpp"
#include "startup/SplashScreen.hpp"

IH_TYPE(PallimorFramework::AppStarter) {}

// After the settings singletons (-200) and the automatically created singletons (-100).
IH_BEFORE_SCENE_LOAD(0, [] { PallimorFramework::AppStarter::BeforeSceneLoad(); })

namespace PallimorFramework {

void AppStarter::BeforeSceneLoad() {
    ih::Log::Info("[FRAMEWORK] Initialise Framework...");
    PlayerContextInfo context;
    context.IsEditor = ih::App::IsEditor();
    const ih::Scene* active = ih::Engine::Current().Scenes().ActiveScene();
    context.StartingScene = active ? active->BuildIndex() : -1;
    context.FromStartScene = true;
    SetPlayerContext(context);
}

const AppStarter::PlayerContextInfo& AppStarter::PlayerContext() {
    return detail::FrameworkState::Get().playerContext;
}

void AppStarter::SetPlayerContext(const PlayerContextInfo& context) {
    detail::FrameworkState::Get().playerContext = context;
}

void AppStarter::Start() {
    Initialise(false);
}

void AppStarter::Initialise(bool skipSplashScreen) {
    ih::App::SetTargetFrameRate(FrameworkSettings::TargetFrameRate());
    ih::App::SetScreenSleepTimeout(FrameworkSettings::ScreenSleepMode());
    // Saves are loaded before the modules are created, and all three steps finish before the chain
    // is built.
    LoadServices();
    LoadSaves();
    LoadModules(FrameworkSettings::StarterModuleConfig());

    std::shared_ptr<FrameworkSequence> sequence = FrameworkSequence::Create();
    sequence->Next(std::make_shared<AppStartHandler>())
        .Next(std::make_shared<GameLoadHandler>(false))
        .Next(std::make_shared<LevelLoadedHandler>())
        .Next(std::make_shared<ReadyToPlayHandler>())
        .Next(std::make_shared<StartPlayingHandler>());

    // Stored in the framework state because it must outlive this call, and hooked up before the
    // chain starts so that a request made during start-up is heard.
    detail::FrameworkState::Get().reloadListener =
        Menus::TestMenu::ReloadRequested().Subscribe([] { Reload(); });

    SplashScreen* splash = skipSplashScreen ? nullptr : SplashScreen::Instance();
    // The callback holds a shared pointer to the sequence, which keeps it alive until the splash
    // screen is done. With no splash instance the chain starts right away.
    if (splash)
        splash->Show([sequence] { sequence->Start(); });
    else
        sequence->Start();
}

std::shared_ptr<FrameworkSequence> AppStarter::Reload() {
    std::shared_ptr<FrameworkSequence> sequence = FrameworkSequence::Create();
    // True marks this as a reload, and AppStartHandler is left out because the application is
    // already running.
    sequence->Next(std::make_shared<GameLoadHandler>(true))
        .Next(std::make_shared<LevelLoadedHandler>())
        .Next(std::make_shared<ReadyToPlayHandler>())
        .Next(std::make_shared<StartPlayingHandler>());
    sequence->Start();
    return sequence;
}

void AppStarter::LoadServices() {
    AnalyticsService::StartAnalytics();
}

void AppStarter::LoadSaves() {
    SaveMaster::LoadAll();
    ZoneMaster::LoadAllZoneData(false);
}

void AppStarter::LoadModules(AppStartConfig* config) {
    detail::FrameworkState& state = detail::FrameworkState::Get();
    // Unloading has to come first: the assignment below destroys the old loader, and with it the
    // means to call its UnloadAll.
    if (state.moduleLoader) UnloadModules();
    // A null config gives an empty list, yet a loader is still created, so Modules() is not null
    // afterwards.
    state.moduleLoader =
        std::make_unique<ModuleLoader>(config ? config->Modules() : std::vector<Module>{});
    state.moduleLoader->LoadAll();
}

bool AppStarter::UnloadModules() {
    detail::FrameworkState& state = detail::FrameworkState::Get();
    if (!state.moduleLoader) return false;
    // The loader itself is kept, so a second call unloads again and still returns true.
    state.moduleLoader->UnloadAll();
    return true;
}

ModuleLoader* AppStarter::Modules() {
    // Find can come back with no state, which is passed on as null, so asking for the loader early
    // is allowed.
    detail::FrameworkState* s = detail::FrameworkState::Find();
    return s ? s->moduleLoader.get() : nullptr;
}

}  // namespace PallimorFramework
