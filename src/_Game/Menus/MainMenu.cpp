#include "_Game/Menus/MainMenu.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "services/GameSounds.hpp"

IH_TYPE(Menus::MainMenu) {}

void Menus::MainMenu::OnShowStart() {
    Super::OnShowStart();
    GameSounds::MenuMusic();
}
