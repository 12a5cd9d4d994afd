// The stages of the start-up chain. Each logs its line first, does its work and hands
// over (Continue) at once or when what it waits for has happened:
//
//   AppStartHandler     "App start"      session counted, user save written      at once
//   GameLoadHandler     "Game Load"      loading screen, the level loaded        when loaded
//   LevelLoadedHandler  "Level Loaded"   cover closed, loading screen hidden,    when uncovered
//                                        cover opened
//   LevelIntroHandler   "Level intro"    (for an intro cinematic)                AtCinematicEnd
//   ReadyToPlayHandler  "Ready to play"  input on, main menu shown               first touch
//   StartPlayingHandler "Start playing"  frame-rate reports, HUD, state GAME     never
#pragma once

#include "startup/FrameworkSequence.hpp"

namespace PallimorTools::TouchInput {
struct FingerTouch;
}

namespace PallimorFramework {

class AppStartHandler : public FrameworkHandler {
public:
    // A second run in the same session logs "Do not use twice per session, aborting..."
    // and hands over to nothing.
    void Execute() override;
    // Whether an application start already ran in this run.
    static bool IsDone();
};

class GameLoadHandler : public FrameworkHandler {
public:
    explicit GameLoadHandler(bool forceLevelReload) : _forceLevelReload(forceLevelReload) {}
    // Loads FrameworkSettings' level sequence's level for PlayerSave.LevelToLoad; waits
    // for ever when that level cannot be found or loaded.
    void Execute() override;

private:
    bool _forceLevelReload;
};

class LevelLoadedHandler : public FrameworkHandler {
public:
    // Without a live Transitioner it hands over at once.
    void Execute() override;
};

class LevelIntroHandler : public FrameworkHandler {
public:
    void Execute() override;
    // Called by the intro cinematic when it ends.
    void AtCinematicEnd() { Continue(); }
};

class ReadyToPlayHandler : public FrameworkHandler {
public:
    void Execute() override;

private:
    void FirstInput(const PallimorTools::TouchInput::FingerTouch& finger);
};

class StartPlayingHandler : public FrameworkHandler {
public:
    void Execute() override;
};

}  // namespace PallimorFramework
