/*
 * Shows and hides a menu, either at once or through a transition, and raises its start and end
 * events. The state runs from Hidden through Show to Shown and through Hide back to Hidden, where
 * Show and Hide mean that a transition is under way. StartShow and StartHide set the state, raise
 * the start events, take a block count from the manager and play the transition, whose completion
 * callback settles the state, returns the count and raises the end events. Default transitions,
 * the UI camera and blocking come from the registered MenuManager, and the code also copes with
 * none being registered.
 */
#include "PallimorTools/MenuManager/Menu.hpp"

#include "PallimorTools/MenuManager/Transitions.hpp"
#include "platform/reflect/TypeBuilder.hpp"

using namespace PallimorTools::Menus;

IH_TYPE(PallimorTools::Menus::Menu::Basics) {
    t.Field("InstanceMode", &Menu::Basics::InstanceMode);
    t.Field("TransitionIn", &Menu::Basics::TransitionIn);
    t.Field("TransitionOut", &Menu::Basics::TransitionOut);
    t.Field("ShowAtStart", &Menu::Basics::ShowAtStart);
    t.Field("Body", &Menu::Basics::Body);
    t.Field("OverrideCanvasGroup", &Menu::Basics::OverrideCanvasGroup);
}
IH_TYPE(PallimorTools::Menus::Menu::Events) {
    t.ContentField("OnShowStart", &Menu::Events::OnShowStart);
    t.ContentField("OnShowEnd", &Menu::Events::OnShowEnd);
    t.ContentField("OnHideStart", &Menu::Events::OnHideStart);
    t.ContentField("OnHideEnd", &Menu::Events::OnHideEnd);
}
// Only Tags, basics and events are registered; run-time state such as state, _playing and
// _holdsBlock is left out.
IH_TYPE(PallimorTools::Menus::Menu) {
    t.Field("Tags", &Menu::Tags);
    t.Field("basics", &Menu::basics);
    t.ContentField("events", &Menu::events);
}

namespace PallimorTools::Menus {

// --- properties ------------------------------------------------------------------------

MenuVisibility* Menu::GetMenuVisibility() {
    // A lookup that finds nothing is repeated on the next call, so a component added later is
    // still found. canvas() works the same way.
    if (!_menuVisibility) _menuVisibility = ih::Ref<MenuVisibility>(GetComponent<MenuVisibility>());
    return _menuVisibility.Get();
}

bool Menu::InInvisibleList() {
    MenuVisibility* v = GetMenuVisibility();
    return v && v->InInvisibleList;
}

ih::Canvas* Menu::canvas() {
    if (!m_canvas) m_canvas = ih::Ref<ih::Canvas>(GetComponent<ih::Canvas>());
    return m_canvas.Get();
}

ih::RenderMode Menu::RenderMode() {
    ih::Canvas* c = canvas();
    // A menu without a canvas is reported as a screen-space overlay, so callers needn't handle a
    // missing canvas.
    return c ? c->renderMode : ih::RenderMode::ScreenSpaceOverlay;
}

Animations::UiCollect* Menu::uiCollect() {
    MenuManager* m = MenuManager::Registered();
    return m ? m->GetUiCollect() : nullptr;
}

// The menu's own transition comes first, then the manager's default. Null means neither exists,
// and the show functions then fall back to ShowImmediately.
Transitions::Transition* Menu::TransitionIn() const {
    if (basics.TransitionIn) return basics.TransitionIn;
    MenuManager* m = MenuManager::Registered();
    return m ? m->DefaultTransitionIn() : nullptr;
}

Transitions::Transition* Menu::TransitionOut() const {
    if (basics.TransitionOut) return basics.TransitionOut;
    MenuManager* m = MenuManager::Registered();
    return m ? m->DefaultTransitionOut() : nullptr;
}

// --- lifecycle -------------------------------------------------------------------------

void Menu::AssignUiCamera() {
    MenuManager* m = MenuManager::Registered();
    ih::Canvas* c = canvas();
    // A camera already on the canvas is never replaced. That also makes it harmless to call this
    // from both Initialize and every OnEnable, the later calls catching a manager or camera that
    // wasn't there before.
    if (!m || !m->UseScreenSpaceCamera || !c || c->worldCamera) return;
    if (ScreenSpaceCamera* ui = m->GetScreenSpaceCamera()) c->worldCamera = ui->GetCamera();
}

void Menu::Initialize() {
    // The rich-text and procedural-image shaders read three extra texture coordinates.
    if (ih::Canvas* c = canvas()) c->additionalShaderChannels |= 1 | 2 | 4;
    AssignUiCamera();
    if (basics.ShowAtStart) {
        ShowImmediately();
    } else {
        // Set directly and not through HideImmediately, which would raise the hide events and
        // unload a Transient menu before it was ever shown.
        state = States::Hidden;
        Owner().SetActive(false);
    }
}

void Menu::OnEnable() {
    AssignUiCamera();
    if (MenuManager* m = MenuManager::Registered()) m->MenuWasEnabled(this);
}

void Menu::OnDisable() {
    if (MenuManager* m = MenuManager::Registered()) m->MenuWasDisabled(this);
}

void Menu::OnDestroy() {
    // A menu destroyed mid-transition gives back the block count it held.
    if (_holdsBlock)
        if (MenuManager* m = MenuManager::Registered()) m->StopTransition(this);
}

// Without an override group only the flag changes and nothing looks different.
void Menu::SetInvisibleMode(bool value) {
    invisibleMode = value;
    if (ih::CanvasGroup* g = basics.OverrideCanvasGroup.Get()) g->alpha = value ? 0.0f : 1.0f;
}

// --- blocking --------------------------------------------------------------------------

void Menu::BeginTransition(bool autoBlock) {
    MenuManager* m = MenuManager::Registered();
    if (!m) return;
    // A reversed transition is stopped first and gives its block count back.
    m->StopTransition(this);
    // The new count is taken after the old one is given back because _holdsBlock is a single flag.
    // When a hide reverses a show, the menu goes from one count to none and back to one; taken the
    // other way round, it would hold two with a flag for one.
    if (autoBlock) {
        m->Block();
        _holdsBlock = true;
    }
}

void Menu::EndBlock() {
    if (!_holdsBlock) return;
    // Cleared before Unblock, so a second call returns early and each Block is matched by one
    // Unblock.
    _holdsBlock = false;
    if (MenuManager* m = MenuManager::Registered()) m->Unblock();
}

void Menu::RunOnHide() {
    if (!_onHide) return;
    // Moved out and cleared before the call, so the callback runs once and may itself show the
    // menu with a new _onHide. The explicit null is needed because a moved-from std::function
    // isn't guaranteed to be empty.
    auto onHide = std::move(_onHide);
    _onHide = nullptr;
    onHide();
}

// --- show ------------------------------------------------------------------------------

void Menu::ShowImmediately(std::function<void()> callback, bool closeShownMenus) {
    MenuManager* m = MenuManager::Registered();
    if (closeShownMenus && m) m->HideAllMenusImmediately();
    // A transition still running would undo this when it ends.
    SettleCutTransition();
    // Comes after SettleCutTransition, which acts only while the transition is still running and
    // reads the old state to choose the pose. Stopping or changing the state first would leave the
    // body part-way.
    if (m) m->StopTransition(this);
    state = States::Shown;
    Owner().SetActive(true);
    OnShowStart();
    events.OnShowStart.Invoke();
    // Runs before OnShowEnd, as in StartShow; the hide functions call theirs after OnHideEnd.
    if (callback) callback();
    OnShowEnd();
    events.OnShowEnd.Invoke();
}

// A transition cut short by an immediate show or hide would leave the body part-way (half
// faded, half moved): it is put in the pose of a shown menu, where a show ends and a hide
// starts.
void Menu::SettleCutTransition() {
    Transitions::Transition* t = _playing;
    // Forgotten before the checks, so a pointer left from a transition that was stopped earlier
    // isn't used again.
    _playing = nullptr;
    MenuManager* m = MenuManager::Registered();
    if (!t || !m || !m->RunningTransition(this).IsRunning()) return;
    if (state == States::Show)
        t->SetToTo(*this);
    else
        t->SetToFrom(*this);
}

void Menu::Show() {
    ShowSimple(nullptr, true);
}

void Menu::Show(std::function<void()> onHide) {
    ShowSimple(&onHide, true);
}

void Menu::Show(bool autoBlock) {
    ShowSimple(nullptr, autoBlock);
}

// A null onHide keeps the _onHide stored by an earlier call. When the menu is already shown or
// showing, the early return comes first and a new onHide isn't stored.
void Menu::ShowSimple(std::function<void()>* onHide, bool autoBlock) {
    if (state == States::Shown || state == States::Show) return;
    if (onHide) _onHide = std::move(*onHide);
    Transitions::Transition* t = TransitionIn();
    if (!t) {
        ShowImmediately();
        return;
    }
    StartShow(*t, {}, autoBlock);
}

void Menu::Show(std::function<void()> callback, bool closeShownMenus,
                Transitions::Transition* transition, bool autoBlock) {
    MenuManager* m = MenuManager::Registered();
    // Done before the state checks, so these see whatever the call did to this menu's own state.
    if (closeShownMenus && m) m->HideAllMenus();
    // While a show is running the callback is dropped, whereas on a menu already shown it is
    // called at once, without any events.
    if (state == States::Show) return;
    if (state == States::Shown) {
        if (callback) callback();
        return;
    }
    Transitions::Transition* t = transition ? transition : TransitionIn();
    if (!t) {
        ShowImmediately(std::move(callback));
        return;
    }
    StartShow(*t, std::move(callback), autoBlock && m);
}

void Menu::StartShow(Transitions::Transition& transition, std::function<void()> callback,
                     bool autoBlock) {
    // Set before activation and the start events, so handlers see the menu as showing and a nested
    // Show from them returns early.
    state = States::Show;
    Owner().SetActive(true);
    OnShowStart();
    events.OnShowStart.Invoke();
    // Must come before Play: it stops the transition this menu is running, which would otherwise
    // be the new one.
    BeginTransition(autoBlock);
    // Set before Play, so a completion called from within Play clears it and isn't overwritten
    // afterwards.
    _playing = &transition;
    // The completion may come after the menu was destroyed; the Ref then gives null and the
    // callback does nothing.
    ih::Ref<Menu> self(this);
    transition.Play(*this, [self, callback = std::move(callback)] {
        Menu* menu = self.Get();
        if (!menu) return;
        menu->_playing = nullptr;
        // State and block count are settled before outside code runs, so the callback finds a
        // fully shown menu that no longer blocks.
        menu->state = States::Shown;
        menu->EndBlock();
        if (callback) callback();
        menu->OnShowEnd();
        menu->events.OnShowEnd.Invoke();
    });
}

// --- hide ------------------------------------------------------------------------------

void Menu::HideImmediately(std::function<void()> callback) {
    // There is no check for Hidden here, so calling this on a hidden menu raises the hide events
    // again.
    MenuManager* m = MenuManager::Registered();
    // Stops a running transition and gives back the block count it held.
    SettleCutTransition();
    if (m) m->StopTransition(this);
    state = States::Hidden;
    // The menu is inactive before its hide handlers run, while StartHide raises OnHideStart with
    // the menu still active.
    Owner().SetActive(false);
    RunOnHide();
    OnHideStart();
    events.OnHideStart.Invoke();
    OnHideEnd();
    events.OnHideEnd.Invoke();
    if (callback) callback();
    // Kept last, because the menu may not be used any more once it is handed over for unloading.
    if (basics.InstanceMode == MenuManager::EMenuInstanceMode::Transient && m) m->UnloadMenu(this);
}

void Menu::Hide() {
    HideSimple(true);
}

void Menu::Hide(bool autoBlock) {
    HideSimple(autoBlock);
}

void Menu::HideSimple(bool autoBlock) {
    if (state == States::Hidden || state == States::Hide) return;
    Transitions::Transition* t = TransitionOut();
    if (!t) {
        HideImmediately();
        return;
    }
    StartHide(*t, {}, autoBlock);
}

void Menu::Hide(std::function<void()> callback, Transitions::Transition* transition,
                bool autoBlock) {
    if (state == States::Hide) return;
    // Nothing to play, so the callback is called at once and no events are raised. During a
    // running hide, the check above drops it.
    if (state == States::Hidden) {
        if (callback) callback();
        return;
    }
    Transitions::Transition* t = transition ? transition : TransitionOut();
    if (!t) {
        HideImmediately(std::move(callback));
        return;
    }
    StartHide(*t, std::move(callback), autoBlock && MenuManager::Registered());
}

void Menu::StartHide(Transitions::Transition& transition, std::function<void()> callback,
                     bool autoBlock) {
    state = States::Hide;
    // onHide runs when the hide begins and not when the transition ends.
    RunOnHide();
    OnHideStart();
    events.OnHideStart.Invoke();
    BeginTransition(autoBlock);
    _playing = &transition;
    ih::Ref<Menu> self(this);
    // The completion uses this raw pointer for SetToFrom, so the transition has to stay alive
    // until it has finished playing.
    Transitions::Transition* t = &transition;
    t->Play(*this, [self, t, callback = std::move(callback)] {
        Menu* menu = self.Get();
        if (!menu) return;
        menu->_playing = nullptr;
        menu->state = States::Hidden;
        // Deactivated before SetToFrom, which restores the shown pose; on an active menu the body
        // could flash up again.
        menu->Owner().SetActive(false);
        // Back to the start pose, so the body looks right the next time it shows.
        t->SetToFrom(*menu);
        menu->EndBlock();
        menu->OnHideEnd();
        menu->events.OnHideEnd.Invoke();
        if (callback) callback();
        if (menu->basics.InstanceMode == MenuManager::EMenuInstanceMode::Transient)
            if (MenuManager* m = MenuManager::Registered()) m->UnloadMenu(menu);
    });
}

}  // namespace PallimorTools::Menus
