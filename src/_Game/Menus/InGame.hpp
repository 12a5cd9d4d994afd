// The in-game screen, shown once play starts. The HUD's gauge and banner live on it.
#pragma once

#include "_Game/Menus/GameMenu.hpp"

namespace Menus {

class InGame : public GameMenu<InGame> {
    IH_CLASS(InGame, GameMenu<InGame>)

protected:
    // Starts the level's music loop.
    void OnShowStart() override;
};

}  // namespace Menus
