// The main menu: shown while the game waits for the first touch (the start-up chain shows
// and hides it; the touch is caught by the chain, not by the menu).
#pragma once

#include "_Game/Menus/GameMenu.hpp"

namespace Menus {

class MainMenu : public GameMenu<MainMenu> {
    IH_CLASS(MainMenu, GameMenu<MainMenu>)

protected:
    // Starts the menu's music loop.
    void OnShowStart() override;
};

}  // namespace Menus
