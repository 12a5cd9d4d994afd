// A test screen whose button reloads the level: a new start-up chain without the
// application start (Game Load with reload → Level Loaded → Ready to play → Start playing).
#pragma once

#include "PallimorTools/MenuManager/MenuUtils.hpp"
#include "_Game/Menus/GameMenu.hpp"

namespace Menus {

class TestMenu : public GameMenu<TestMenu> {
    IH_CLASS(TestMenu, GameMenu<TestMenu>)

    ih::Ref<PallimorTools::Menus::Utils::MenuButton> _reloadButton;

public:
    // Starts the reload chain (replacing a running one) and hides this menu.
    void OnReload();

protected:
    // The button reloads from the end of the show to the start of the next hide.
    void OnShowEnd() override;
    void OnHideStart() override;

private:
    ih::Subscription _reload;
};

}  // namespace Menus
