// A HUD level number with a progress bar that fills toward each new value.
#pragma once

#include "_Game/Menus/GameMenu.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/ui/Graphics.hpp"

namespace Menus {

class MenuLevelProgress : public GameMenu<MenuLevelProgress> {
    IH_CLASS(MenuLevelProgress, GameMenu<MenuLevelProgress>)

public:
    static constexpr float REFRESH_TIME = 0.15f;

private:
    ih::Ref<ih::Text> _levelInfoText;
    ih::Ref<ih::Image> _fillMask;

public:
    float CurrentValue() const { return _currentValue; }
    // Progress and fill 0; the level number, or nothing for a level of 0 or less.
    void Setup(int level);
    // Only while the menu's object is active: fills toward `value` (0 … 1).
    void Refresh(float value);

private:
    static ih::Routine FillTo(ih::Ref<MenuLevelProgress> self, float target);
    void SetFill(float value);

    float _currentValue = 0;
    ih::RoutineHandle _refresher;
};

}  // namespace Menus
