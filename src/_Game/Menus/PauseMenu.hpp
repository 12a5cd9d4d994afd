// The pause menu: Escape in play opens it (and Escape again, or Resume, closes it). The
// game stands still while it is shown. Options is a placeholder until the options screen
// exists; Quit ends the run.
#pragma once

#include "_Game/Menus/GameMenu.hpp"
#include "platform/ui/Graphics.hpp"

namespace Menus {

class PauseMenu : public GameMenu<PauseMenu> {
    IH_CLASS(PauseMenu, GameMenu<PauseMenu>)

public:
    ih::Ref<ih::Button> _resumeButton;
    ih::Ref<ih::Button> _optionsButton;
    ih::Ref<ih::Button> _quitButton;

    void Resume();
    void Quit();

    // What Escape does: resume from this menu, open it in play, otherwise (splash,
    // loading, main menu) quit.
    static void OnBack();

protected:
    void OnShowStart() override;
    void OnShowEnd() override;
    void OnHideStart() override;
    void OnDestroy() override;

private:
    ih::Subscription _resume, _quit;
};

// The HUD's pause button: a press opens the pause menu (phones have no Escape key).
class PauseButton : public ih::Component {
    IH_CLASS(PauseButton, ih::Component)

public:
    void OnEnable() override;
    void OnDisable() override;

private:
    ih::Subscription _click;
};

}  // namespace Menus
