// The application's start: brings the framework up and runs the start-up chain.
//
// Before the first scene loads, BeforeSceneLoad records the player context. The AppStarter
// component of the start scene calls Initialise(false) before its first frame: frame rate
// and screen sleep, services, saves, start modules, then the chain App start → Game Load →
// Level Loaded → Ready to play → Start playing, after the splash screen when there is one.
// Everything here is class-wide (per run); the component only triggers it. Initialise also
// listens to TestMenu::ReloadRequested: the screens below ask, the start-up builds the chain.
#pragma once

#include "framework/Modules.hpp"
#include "platform/scene/Component.hpp"

#include <memory>

namespace PallimorFramework {

class FrameworkSequence;

class AppStarter : public ih::Component {
    IH_CLASS(AppStarter, ih::Component)

public:
    struct PlayerContextInfo {
        bool IsEditor = false;        // running inside an authoring environment
        bool FromStartScene = false;  // set at start-up: the game always starts from scene 0
        int StartingScene = -1;       // build index of the active scene when recorded; −1: none
    };

    // Registered with the platform to run once before the first scene loads.
    static void BeforeSceneLoad();
    // The start-up steps; then the start-up chain, after the splash unless skipped.
    static void Initialise(bool skipSplashScreen);
    // The reload chain (Game Load with reload, Level Loaded, Ready to play, Start playing),
    // started; it replaces a running chain.
    static std::shared_ptr<FrameworkSequence> Reload();
    // Starts the analytics service.
    static void LoadServices();
    // The user and player saves, then the zone file.
    static void LoadSaves();
    // Instantiates the config's modules for this build (unloading loaded ones first). A
    // null config loads none.
    static void LoadModules(AppStartConfig* config);
    // False when nothing was ever loaded.
    static bool UnloadModules();
    // The loader of the start modules; none before LoadModules.
    static ModuleLoader* Modules();

    static const PlayerContextInfo& PlayerContext();
    static void SetPlayerContext(const PlayerContextInfo& context);

    void Start() override;
};

}  // namespace PallimorFramework
