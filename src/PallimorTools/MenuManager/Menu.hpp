// A menu: one UI screen, a canvas whose root carries a Menu (or a subclass). It shows and
// hides with transitions run by the manager, raising its hooks and events on the way.
//
// States: NotInit → (Initialize) Hidden or Shown; Show and Hide while a transition runs.
// The object is active in Show, Shown and Hide. A menu takes one block count of the
// manager while a show or hide transition runs (unless asked not to) and gives it back
// when that transition ends or is stopped.
#pragma once

#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "platform/reflect/AuthoredEvent.hpp"

#include <functional>

namespace PallimorTools::Menus {

class Menu : public ih::Component {
    IH_CLASS(Menu, ih::Component)

public:
    enum class States { NotInit = 0, Hidden = 1, Hide = 2, Shown = 3, Show = 4 };

    struct Basics {
        IH_RECORD(Basics)
    public:
        MenuManager::EMenuInstanceMode InstanceMode = MenuManager::EMenuInstanceMode::Persistent;
        Transitions::Transition* TransitionIn = nullptr;   // none: the manager's default
        Transitions::Transition* TransitionOut = nullptr;  // none: the manager's default
        bool ShowAtStart = false;
        ih::Ref<Menus::Body> Body;
        ih::Ref<ih::CanvasGroup> OverrideCanvasGroup;  // what the invisible mode fades
    };

    struct Events {
        IH_RECORD(Events)
    public:
        ih::AuthoredEvent<> OnShowStart;
        ih::AuthoredEvent<> OnShowEnd;
        ih::AuthoredEvent<> OnHideStart;
        ih::AuthoredEvent<> OnHideEnd;
    };

    int Tags = 0;  // bit mask over the manager's tag list; −1: every tag
    States state = States::NotInit;
    Basics basics;
    bool invisibleMode = false;
    Events events;

    // --- properties ---
    std::string ID() const { return GetType().name; }
    States State() const { return state; }
    bool IsDisplayed() const {
        return state == States::Hide || state == States::Shown || state == States::Show;
    }
    bool IsShownOrAlmost() const { return state == States::Shown || state == States::Show; }
    bool IsHiddenOrAlmost() const { return state == States::Hidden || state == States::Hide; }
    bool InInvisibleList();
    MenuVisibility* GetMenuVisibility();
    ih::Canvas* canvas();
    ih::RenderMode RenderMode();
    Animations::UiCollect* uiCollect();
    Body* GetBody() const { return basics.Body.Get(); }
    // The transitions used: the menu's own, else the manager's defaults.
    Transitions::Transition* TransitionIn() const;
    Transitions::Transition* TransitionOut() const;

    // --- show ---
    void ShowImmediately(std::function<void()> callback = {}, bool closeShownMenus = false);
    void Show();
    // As Show(); `onHide` runs once when the menu next starts hiding.
    void Show(std::function<void()> onHide);
    void Show(bool autoBlock);
    void Show(std::function<void()> callback, bool closeShownMenus,
              Transitions::Transition* transition = nullptr, bool autoBlock = true);

    // --- hide ---
    void HideImmediately(std::function<void()> callback = {});
    void Hide();
    void Hide(bool autoBlock);
    void Hide(std::function<void()> callback, Transitions::Transition* transition = nullptr,
              bool autoBlock = true);

    // Called by the manager when it registers the menu.
    virtual void Initialize();
    bool InvisibleMode() const { return invisibleMode; }
    void SetInvisibleMode(bool value);

    // Whether the menu currently holds one of the manager's block counts.
    bool HoldsBlock() const { return _holdsBlock; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    virtual void OnShowStart() {}
    virtual void OnShowEnd() {}
    virtual void OnHideStart() {}
    virtual void OnHideEnd() {}

private:
    friend class MenuManager;
    void ShowSimple(std::function<void()>* onHide, bool autoBlock);
    void HideSimple(bool autoBlock);
    void StartShow(Transitions::Transition& transition, std::function<void()> callback,
                   bool autoBlock);
    void StartHide(Transitions::Transition& transition, std::function<void()> callback,
                   bool autoBlock);
    void BeginTransition(bool autoBlock);
    void EndBlock();
    void AssignUiCamera();
    void RunOnHide();
    void SettleCutTransition();

    ih::Ref<MenuVisibility> _menuVisibility;
    std::function<void()> _onHide;
    ih::Ref<ih::Canvas> m_canvas;
    bool _holdsBlock = false;
    // The transition playing (a show while the state is Show); none once it has ended.
    Transitions::Transition* _playing = nullptr;
};

}  // namespace PallimorTools::Menus

IH_ENUM(PallimorTools::Menus::Menu::States, NotInit, Hidden, Hide, Shown, Show)
