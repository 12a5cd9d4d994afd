// The countdown shown before each automatic advert: the label counts the seconds left, one
// per second of game time once the menu is on screen, and the menu hides itself at 0.
#pragma once

#include "_Game/Menus/GameMenu.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/ui/Graphics.hpp"

namespace Menus {

class AutoAdsMenu : public GameMenu<AutoAdsMenu> {
    IH_CLASS(AutoAdsMenu, GameMenu<AutoAdsMenu>)
public:
    ih::Ref<ih::Text> m_timer;
    int m_duration = 0;  // seconds left

    // Sets the seconds to count and shows them; the count starts when the show ends.
    void Init(int duration);

protected:
    void OnShowEnd() override;
    void OnHideStart() override;

private:
    void ShowDuration();
    ih::RoutineHandle _countdown;
};

}  // namespace Menus
