/*
 * Does the work of the start-up stages, from counting the session to switching the game to GAME.
 * Control passes from one Execute() to the next through Continue(), which runs the following stage
 * inside the same call. The stages that wait for a load, a transition or a touch capture a
 * shared_ptr to themselves in the callback and call Continue() from there. What they share is
 * reached through singletons and the per-run FrameworkState, and the scene objects among them are
 * tested for null before use. A path that returns without Continue() and without a pending
 * callback leaves the chain at that stage.
 */
#include "startup/FrameworkHandlers.hpp"

#include "PallimorTools/MenuManager/Transitioner.hpp"
#include "_Game/Menus/InGame.hpp"
#include "_Game/Menus/MainMenu.hpp"
#include "_Game/Menus/TestMenu.hpp"
#include "framework/FrameworkSettings.hpp"
#include "framework/StateManager.hpp"
#include "input/TouchInputHandler.hpp"
#include "levels/LevelSequence.hpp"
#include "levels/LoaderManager.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/app/Application.hpp"
#include "platform/log/Log.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/Ui.hpp"
#include "services/AnalyticsService.hpp"
#include "startup/AppStarter.hpp"
#include "startup/FrameworkState.hpp"
#include "startup/SceneLoadingScreen.hpp"
#include "startup/SplashScreen.hpp"
#include "tutorial/FTUEManager.hpp"

namespace PallimorFramework {

using PallimorTools::LoaderManager::ContentData;
using PallimorTools::LoaderManager::LoaderManager;
using PallimorTools::Menus::Transitions::Transitioner;
using PallimorTools::TouchInput::FingerTouch;
using PallimorTools::TouchInput::TouchInputHandler;

// --- application start -----------------------------------------------------------------

bool AppStartHandler::IsDone() {
    // Find() does not create the state, so asking before any start, or without an engine, answers
    // false and leaves nothing behind.
    const detail::FrameworkState* s = detail::FrameworkState::Find();
    return s && s->appStartDone;
}

void AppStartHandler::Execute() {
    LogStage("App start");
    detail::FrameworkState& state = detail::FrameworkState::Get();
    if (state.appStartDone) {
        ih::Log::Error("Do not use twice per session, aborting...");
        return;
    }
    // Set before Continue(), because the following stages run nested inside that call and IsDone()
    // has to be true for them already.
    state.appStartDone = true;
    if (UserSave* save = SaveMaster::UserSave())
        save->RegisterSessionStart();
    else
        ih::Log::Error("[FRAMEWORK] No user save: this session is not counted");
    Continue();
}

// --- game load -------------------------------------------------------------------------

void GameLoadHandler::Execute() {
    LogStage("Game Load");
    SceneLoadingScreen* loading = SceneLoadingScreen::Instance();
    // The loading screen goes up before the splash object is destroyed, so the scene is not left
    // bare between the two.
    if (loading) loading->Show();
    SplashScreen::Dispose();
    // Loading is skipped only when both conditions hold. With _forceLevelReload true, or with
    // FromStartScene true, the level is loaded below.
    if (!_forceLevelReload && !AppStarter::PlayerContext().FromStartScene) {
        Continue();
        return;
    }

    PallimorFramework::SceneSettings* scenes = FrameworkSettings::SceneSettings();
    auto* sequence = scenes ? scenes->LevelSequence() : nullptr;
    // Returning here without Continue() ends the chain's progress: neither the next stage nor
    // Ended is reached.
    if (!sequence) {
        ih::Log::Error("[Framework] No level sequence in the framework settings: nothing to load");
        return;
    }
    ::PlayerSave* player = SaveMaster::PlayerSave();
    // Without a player save the sequence is asked for level 0.
    ContentData* level = sequence->GetLevel(player ? player->LevelToLoad : 0);
    LoaderManager* loader = LoaderManager::Instance();
    if (!loader) {
        ih::Log::Error("[Framework] No LoaderManager in the scene: the level cannot be loaded");
        return;
    }
    LoaderManager::ProgressCallback progress;
    // Without a loading screen `progress` stays an empty function, and the load runs unreported.
    if (loading) progress = [](float p) { SceneLoadingScreen::UpdateProgress(p); };
    std::shared_ptr<FrameworkHandler> self = shared_from_this();
    // The completion callback owns the stage through `self`, so the stage is still there to
    // continue even if its sequence was dropped during the load.
    loader->Load(level, {}, std::move(progress), [self](ContentData*) { self->Continue(); });
}

// --- level loaded ----------------------------------------------------------------------

void LevelLoadedHandler::Execute() {
    LogStage("Level Loaded");
    Transitioner* transitioner = Transitioner::Instance();
    if (!transitioner) {
        Continue();
        return;
    }
    std::shared_ptr<FrameworkHandler> self = shared_from_this();
    // Held as a Ref and not as a raw pointer, since the transitioner may be destroyed before the
    // cover has closed; Get() then gives null and the chain goes on without an opening.
    ih::Ref<Transitioner> cover(transitioner);
    // The loading screen is hidden only once the cover is closed, so the change to the level
    // happens behind it. Continue() waits for the second callback, when the cover is open again.
    transitioner->Close([self, cover] {
        if (SceneLoadingScreen* loading = SceneLoadingScreen::Instance()) loading->Hide();
        if (Transitioner* t = cover.Get())
            t->Open([self] { self->Continue(); });
        else
            self->Continue();
    });
}

// --- level intro -----------------------------------------------------------------------

void LevelIntroHandler::Execute() {
    LogStage("Level intro");
}

// --- ready to play ---------------------------------------------------------------------

void ReadyToPlayHandler::Execute() {
    LogStage("Ready to play");
    if (TouchInputHandler* input = TouchInputHandler::INSTANCE()) input->SetActive(true);
    if (PallimorTools::TouchInput::TouchManager* touches = TouchInputHandler::TOUCH_MANAGER()) {
        const std::shared_ptr<FrameworkHandler> self = shared_from_this();
        // The listener is added as the base type that shared_from_this() returns, hence the cast
        // back to this class.
        touches->OnNextDown.Add([self](const FingerTouch& finger) {
            static_cast<ReadyToPlayHandler&>(*self).FirstInput(finger);
        });
    }
    if (Menus::TestMenu* test = Menus::TestMenu::Instance()) test->Hide();
    if (Menus::MainMenu* menu = Menus::MainMenu::Instance()) menu->Show();
    if (FTUEManager* tutorial = FTUEManager::Instance()) tutorial->Init();
}

namespace {
bool OnAButton(const FingerTouch& finger) {
    if (!finger.isOverUI) return false;
    const ih::Graphic* hit = ih::Ui::HitTest(finger.current);
    // The button is searched for from the graphic that was hit up through its parents, so a touch
    // on a label inside a button counts as the button.
    return hit && hit->GetComponentInParent<ih::Button>();
}
}  // namespace

// Decides whether a touch starts the game. A touch on a button registers this method again for the
// next one: touch 1 on the options button only re-registers, touch 2 beside it calls Continue().
void ReadyToPlayHandler::FirstInput(const FingerTouch& finger) {
    // A tap on one of the main menu's buttons (options) is the button's, not the start's.
    if (OnAButton(finger)) {
        // Without a touch manager no later touch could be waited for, so control falls through to
        // Continue().
        if (PallimorTools::TouchInput::TouchManager* touches = TouchInputHandler::TOUCH_MANAGER()) {
            const std::shared_ptr<FrameworkHandler> self = shared_from_this();
            touches->OnNextDown.Add([self](const FingerTouch& next) {
                static_cast<ReadyToPlayHandler&>(*self).FirstInput(next);
            });
            return;
        }
    }
    Continue();
}

// --- start playing ---------------------------------------------------------------------

void StartPlayingHandler::Execute() {
    LogStage("Start playing");
    AnalyticsService::StartRegisterFps();
    if (Menus::InGame* hud = Menus::InGame::Instance()) hud->Show();
    if (Menus::MainMenu* menu = Menus::MainMenu::Instance()) menu->Hide();
    // The last step of the chain: the HUD is up and the main menu gone before listeners of the
    // state change hear of GAME.
    if (StateManager* states = StateManager::Instance()) states->ChangeState(GameState::GAME);
}

}  // namespace PallimorFramework

// The last start-up stage run, by its log line.
IH_STATE_REPORT(20, "stage", []() -> ih::Json {
    const std::string& stage = PallimorFramework::LastStage();
    // No stage has run yet: reported as JSON null, not as an empty string.
    if (stage.empty()) return nullptr;
    return stage;
})
