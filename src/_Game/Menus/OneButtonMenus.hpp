// Screens with one button that close themselves when it is pressed: start, victory and
// defeat. The button listens from the end of each show to its first press.
#pragma once

#include "_Game/Menus/GameMenu.hpp"
#include "platform/ui/Graphics.hpp"

namespace Menus {

class MenuStart : public GameMenu<MenuStart> {
    IH_CLASS(MenuStart, GameMenu<MenuStart>)

    ih::Ref<ih::Button> _button;

public:
    // Removes every click listener of the button, then hides the menu.
    void End();

protected:
    void OnShowStart() override;  // the button becomes interactable
    void OnShowEnd() override;
};

class MenuVictory : public GameMenu<MenuVictory> {
    IH_CLASS(MenuVictory, GameMenu<MenuVictory>)

    ih::Ref<ih::Button> _button;

public:
    void End();

protected:
    void OnShowStart() override;  // the button becomes interactable
    void OnShowEnd() override;
};

class MenuDefeat : public GameMenu<MenuDefeat> {
    IH_CLASS(MenuDefeat, GameMenu<MenuDefeat>)

    ih::Ref<ih::Button> _button;

public:
    void End();

protected:
    void OnShowEnd() override;
};

}  // namespace Menus
