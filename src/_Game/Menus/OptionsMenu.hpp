// The options screen: sound, music and haptics switches over the options service, opened
// from the main menu and from play. Each switch shows its state and stores it at once.
#pragma once

#include "PallimorTools/MenuManager/MenuUtils.hpp"
#include "_Game/Menus/GameMenu.hpp"

#include <vector>

namespace Menus {

class OptionsMenu : public GameMenu<OptionsMenu> {
    IH_CLASS(OptionsMenu, GameMenu<OptionsMenu>)
public:
    ih::Ref<PallimorTools::Menus::Utils::MenuButton> _soundButton;
    ih::Ref<PallimorTools::Menus::Utils::MenuButton> _musicButton;
    ih::Ref<PallimorTools::Menus::Utils::MenuButton> _hapticsButton;
    ih::Ref<PallimorTools::Menus::Utils::MenuButton> _closeButton;
    ih::Ref<ih::Text> _soundLabel;
    ih::Ref<ih::Text> _musicLabel;
    ih::Ref<ih::Text> _hapticsLabel;

    // The buttons' actions (bound in content: each button's onClick).
    void OnToggleSound();
    void OnToggleMusic();
    void OnToggleHaptics();
    void OnClose();
    // Writes every switch's state into its label and colour.
    void Refresh();

    // Shows the screen over whatever is shown (the main menu or the HUD stay).
    static void Open();

protected:
    void OnShowStart() override;
};

// Opens the options screen when its button is clicked; on the main menu and the HUD.
class OptionsButton : public ih::Component {
    IH_CLASS(OptionsButton, ih::Component)
public:
    void Awake() override;

private:
    ih::Subscription _click;
};

}  // namespace Menus
