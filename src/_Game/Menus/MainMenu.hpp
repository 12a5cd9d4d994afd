// The main menu: shown while the game waits for the first touch (the start-up chain shows
// and hides it; the touch is caught by the chain, not by the menu). While it is on screen
// the labels floating in the level (the devil's account) are hidden, so none covers its
// title.
#pragma once

#include "_Game/Menus/GameMenu.hpp"

namespace Menus {

class MainMenu : public GameMenu<MainMenu> {
    IH_CLASS(MainMenu, GameMenu<MainMenu>)

protected:
    // Starts the menu's music loop and hides the level's world labels behind the menu.
    void OnShowStart() override;
    void OnHideStart() override;
    void OnDestroy() override;
};

}  // namespace Menus
