/*
 * Starts the menu music and hides the world canvases when the menu begins to show, and brings them
 * back when it begins to hide or is destroyed.
 */
#include "_Game/Menus/MainMenu.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/ui/UiSystem.hpp"
#include "services/GameSounds.hpp"

IH_TYPE(Menus::MainMenu) {}

namespace Menus {
namespace {
void SetWorldLabels(bool visible) {
    if (ih::UiSystem* ui = ih::UiSystem::Find()) ui->SetWorldCanvasAlpha(visible ? 1.0f : 0.0f);
}
}  // namespace

void MainMenu::OnShowStart() {
    Super::OnShowStart();
    GameSounds::MenuMusic();
    SetWorldLabels(false);
}

void MainMenu::OnHideStart() {
    Super::OnHideStart();
    SetWorldLabels(true);
}

void MainMenu::OnDestroy() {
    // Covers a menu destroyed while shown, before any hide has restored the labels.
    if (IsShownOrAlmost()) SetWorldLabels(true);
    Super::OnDestroy();
}

}  // namespace Menus
