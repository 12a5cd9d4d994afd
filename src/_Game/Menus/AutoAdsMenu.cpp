/*
 * Counts seconds down on a label and hides the menu at 0. Init stores and shows the number,
 * OnShowEnd starts the routine that lowers it and OnHideStart stops that routine. Init has to come
 * before the show ends: a count of 0 there hides the menu at once.
 */
#include "_Game/Menus/AutoAdsMenu.hpp"

#include "platform/reflect/TypeBuilder.hpp"

#include <string>

IH_TYPE(Menus::AutoAdsMenu) {
    t.Field("m_timer", &Menus::AutoAdsMenu::m_timer);
    t.Field("m_duration", &Menus::AutoAdsMenu::m_duration);
}

namespace Menus {

void AutoAdsMenu::Init(int duration) {
    m_duration = duration;
    ShowDuration();
    Menu::OnShowStart();
}

void AutoAdsMenu::ShowDuration() {
    if (ih::Text* t = m_timer.Get()) t->text = std::to_string(m_duration);
}

void AutoAdsMenu::OnShowEnd() {
    Super::OnShowEnd();
    // Two countdowns running together would each take off a second.
    StopRoutine(_countdown);
    _countdown = StartRoutine([](ih::Ref<AutoAdsMenu> self) -> ih::Routine {
        while (self && self->m_duration > 0) {
            co_await ih::WaitSeconds(1);
            if (!self) co_return;
            --self->m_duration;
            self->ShowDuration();
        }
        if (self) self->Hide();
    }(ih::Ref<AutoAdsMenu>(this)));
}

void AutoAdsMenu::OnHideStart() {
    Super::OnHideStart();
    // A hide from elsewhere ends the count; the countdown's own hide comes after its end.
    StopRoutine(_countdown);
    _countdown = {};
}

}  // namespace Menus
