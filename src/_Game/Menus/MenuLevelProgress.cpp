/*
 * Shows a level number and moves a progress bar. Setup puts both at their starting state, and
 * Refresh starts a routine that moves the bar on from wherever it stands. Each change goes through
 * SetFill, which updates the stored value and the image together.
 */
#include "_Game/Menus/MenuLevelProgress.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>

IH_TYPE(Menus::MenuLevelProgress) {
    t.Field("_levelInfoText", &Menus::MenuLevelProgress::_levelInfoText);
    t.Field("_fillMask", &Menus::MenuLevelProgress::_fillMask);
}

namespace Menus {

void MenuLevelProgress::SetFill(float value) {
    // Only the image is clamped: 1.2 shows a full bar, but the next fill starts from 1.2.
    _currentValue = value;
    if (auto* fill = _fillMask.Get()) fill->fillAmount = std::clamp(value, 0.0f, 1.0f);
}

void MenuLevelProgress::Setup(int level) {
    StopRoutine(_refresher);
    SetFill(0);
    if (auto* text = _levelInfoText.Get()) text->text = level > 0 ? std::to_string(level) : "";
}

void MenuLevelProgress::Refresh(float value) {
    if (!Owner().ActiveInHierarchy()) return;
    StopRoutine(_refresher);
    _refresher = StartRoutine(FillTo(this, value));
}

ih::Routine MenuLevelProgress::FillTo(ih::Ref<MenuLevelProgress> self, float target) {
    const float start = self->_currentValue;
    const double begin = ih::Time::GetTimeDouble();
    while (true) {
        const float elapsed = float(ih::Time::GetTimeDouble() - begin);
        if (elapsed >= REFRESH_TIME) break;
        self->SetFill(start + (target - start) * std::clamp(elapsed / REFRESH_TIME, 0.0f, 1.0f));
        co_await ih::NextFrame{};
        // The menu can be destroyed during the wait, so self is tested before it is used again.
        if (!self) co_return;
    }
    self->SetFill(target);
}

}  // namespace Menus
