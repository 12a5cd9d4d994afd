/*
 * Holds the game paused while its menu is up and decides what the back event does. OnShowStart
 * sets the Menu pause reason and OnHideStart clears it, so the two must stay paired. The resume
 * and quit buttons listen only from the end of a show to the start of the next hide. PauseButton
 * opens the same menu from a click.
 */
#include "_Game/Menus/PauseMenu.hpp"

#include "_Game/Menus/InGame.hpp"
#include "platform/app/AppState.hpp"
#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"

IH_TYPE(Menus::PauseMenu) {
    t.Field("_resumeButton", &Menus::PauseMenu::_resumeButton);
    t.Field("_optionsButton", &Menus::PauseMenu::_optionsButton);
    t.Field("_quitButton", &Menus::PauseMenu::_quitButton);
}

IH_TYPE(Menus::PauseButton) {}

// Escape reaches the game through the application's back event, once per engine.
IH_BEFORE_SCENE_LOAD(10, [] { ih::App::BackPressed().Add([] { Menus::PauseMenu::OnBack(); }); })

namespace Menus {
namespace {

using PallimorTools::Menus::Menu;
using PallimorTools::Menus::MenuManager;

// The live menu with that ID, without creating one.
Menu* LiveMenu(const MenuManager& manager, const std::string& id) {
    // A plain lookup in the manager's map: an unknown ID gives null, so asking about a menu's
    // state has no side effects.
    auto it = manager.Menus().find(id);
    return it == manager.Menus().end() ? nullptr : it->second.Get();
}

}  // namespace

void PauseMenu::OnBack() {
    MenuManager* manager = MenuManager::Registered();
    if (!manager) {
        ih::Engine::Current().RequestQuit();
        return;
    }
    // The pause menu is asked before the HUD: if both are shown, back must resume rather than show
    // the pause menu again.
    Menu* pause = LiveMenu(*manager, MenuManager::GetMenuID<PauseMenu>());
    if (pause && pause->IsShownOrAlmost()) {
        static_cast<PauseMenu*>(pause)->Resume();
        return;
    }
    Menu* inGame = LiveMenu(*manager, MenuManager::GetMenuID<InGame>());
    // Only a fully shown HUD counts as play. While it is still appearing or hiding, back falls
    // through to the quit request.
    if (inGame && inGame->State() == Menu::States::Shown) {
        if (PauseMenu* menu = Instance()) menu->Show();
        return;
    }
    ih::Engine::Current().RequestQuit();
}

void PauseButton::OnEnable() {
    if (auto* button = Owner().GetComponent<ih::Button>())
        _click = button->onClick.Subscribe([] {
            if (PauseMenu* menu = PauseMenu::Instance(); menu && !menu->IsShownOrAlmost())
                menu->Show();
        });
}

void PauseButton::OnDisable() {
    _click.Unsubscribe();
}

void PauseMenu::Resume() {
    Hide();
}

void PauseMenu::Quit() {
    ih::Engine::Current().RequestQuit();
}

void PauseMenu::OnShowStart() {
    Super::OnShowStart();
    ih::App::SetPaused(ih::App::PauseReason::Menu, true);
    // The button is disabled again at each show, whatever state it was left in.
    if (auto* options = _optionsButton.Get()) options->interactable = false;
}

void PauseMenu::OnShowEnd() {
    Super::OnShowEnd();
    ih::Ref<PauseMenu> self(this);
    if (auto* b = _resumeButton.Get())
        _resume = b->onClick.Subscribe([self] {
            if (self) self->Resume();
        });
    if (auto* b = _quitButton.Get())
        _quit = b->onClick.Subscribe([self] {
            if (self) self->Quit();
        });
}

void PauseMenu::OnHideStart() {
    Super::OnHideStart();
    _resume.Unsubscribe();
    _quit.Unsubscribe();
    // The pause reason goes as the hide starts, not when it ends.
    ih::App::SetPaused(ih::App::PauseReason::Menu, false);
}

void PauseMenu::OnDestroy() {
    // A menu destroyed while shown (a level reload) never leaves the game paused.
    if (IsShownOrAlmost()) ih::App::SetPaused(ih::App::PauseReason::Menu, false);
    Super::OnDestroy();
}

}  // namespace Menus
