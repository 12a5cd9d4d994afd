// A test screen whose button reloads the level. The menu only asks: the start-up, which
// composes the game, listens to ReloadRequested and runs its reload chain (Game Load with
// reload → Level Loaded → Ready to play → Start playing, without the application start).
#pragma once

#include "PallimorTools/MenuManager/MenuUtils.hpp"
#include "_Game/Menus/GameMenu.hpp"

namespace Menus {

class TestMenu : public GameMenu<TestMenu> {
    IH_CLASS(TestMenu, GameMenu<TestMenu>)

    ih::Ref<PallimorTools::Menus::Utils::MenuButton> _reloadButton;

public:
    // Raises ReloadRequested (the start-up replaces a running chain with the reload chain),
    // then hides this menu. Without a listener it only warns and hides.
    void OnReload();

    // Asked for by OnReload; per engine.
    static ih::Event<>& ReloadRequested();

protected:
    // The button reloads from the end of the show to the start of the next hide.
    void OnShowEnd() override;
    void OnHideStart() override;

private:
    ih::Subscription _reload;
};

}  // namespace Menus
