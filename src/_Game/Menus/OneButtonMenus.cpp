/*
 * Runs three screens that each end on a button press. When a show ends, the screen adds a click
 * listener that calls its End, and End goes through Close to detach the listeners and hide the
 * menu. Start and victory also enable their button as a show begins.
 */
#include "_Game/Menus/OneButtonMenus.hpp"

#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(Menus::MenuStart) {
    t.Field("_button", &Menus::MenuStart::_button);
}
IH_TYPE(Menus::MenuVictory) {
    t.Field("_button", &Menus::MenuVictory::_button);
}
IH_TYPE(Menus::MenuDefeat) {
    t.Field("_button", &Menus::MenuDefeat::_button);
}

namespace Menus {
namespace {

template <class M>
void ListenOnce(M& menu, ih::Button* button) {
    if (!button) return;
    // The listener can outlive the menu, so it holds a Ref and tests it at the click instead of
    // keeping the reference.
    ih::Ref<M> self(&menu);
    button->onClick.Add([self] {
        if (self) self->End();
    });
}

void Close(PallimorTools::Menus::Menu& menu, ih::Button* button) {
    if (button) button->onClick.Clear();
    menu.Hide();
}

}  // namespace

void MenuStart::OnShowStart() {
    Super::OnShowStart();
    if (ih::Button* b = _button.Get()) b->interactable = true;
}
void MenuStart::OnShowEnd() {
    Super::OnShowEnd();
    ListenOnce(*this, _button.Get());
}
void MenuStart::End() {
    Close(*this, _button.Get());
}

void MenuVictory::OnShowStart() {
    Super::OnShowStart();
    if (ih::Button* b = _button.Get()) b->interactable = true;
}
void MenuVictory::OnShowEnd() {
    Super::OnShowEnd();
    ListenOnce(*this, _button.Get());
}
void MenuVictory::End() {
    Close(*this, _button.Get());
}

void MenuDefeat::OnShowEnd() {
    Super::OnShowEnd();
    ListenOnce(*this, _button.Get());
}
void MenuDefeat::End() {
    Close(*this, _button.Get());
}

}  // namespace Menus
