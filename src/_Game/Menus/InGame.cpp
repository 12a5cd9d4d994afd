#include "_Game/Menus/InGame.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "services/GameSounds.hpp"

IH_TYPE(Menus::InGame) {}

void Menus::InGame::OnShowStart() {
    Super::OnShowStart();
    GameSounds::LevelMusic();
}
