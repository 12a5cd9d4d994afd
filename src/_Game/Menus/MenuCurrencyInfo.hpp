// The HUD's currency counter: it rolls to each new value over REFRESH_TIME and receives
// small flying icons (CurrencyObject) launched from where a gain happened in the world.
// CurrencyInfoFeed wires it to one account's currency from the content.
#pragma once

#include "_Game/Menus/GameMenu.hpp"
#include "economy/Account.hpp"
#include "economy/Currency.hpp"
#include "platform/math/Curve.hpp"
#include "platform/render/Camera.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/ui/Graphics.hpp"

#include <functional>
#include <vector>

namespace Menus {

// An icon flying over the overlay canvas; it destroys itself on landing.
class CurrencyObject : public ih::Component {
    IH_CLASS(CurrencyObject, ih::Component)

    float _moveDuration = 0.15f;
    ih::AnimationCurve _moveCurve;

public:
    // From `from` to `to` (overlay world positions), then `onEnd` with the icon.
    void Move(const ih::Vec3& from, const ih::Vec3& to, std::function<void(CurrencyObject*)> onEnd);
    // Gone at once, without the landing callback.
    void RemoveNow();
    bool IsMoving() const { return _moving; }

    void FixedUpdate() override;
    void OnDisable() override;

private:
    std::function<void(CurrencyObject*)> _onEnd;
    ih::Vec3 _from{0}, _to{0};
    float _elapsed = 0;
    bool _moving = false;
};

class MenuCurrencyInfo : public GameMenu<MenuCurrencyInfo> {
    IH_CLASS(MenuCurrencyInfo, GameMenu<MenuCurrencyInfo>)

public:
    static constexpr float REFRESH_TIME = 0.5f;

private:
    ih::Ref<ih::Text> _valueText;
    ih::Ref<ih::SceneObject> _currencyObjectPrefab;  // a template with a CurrencyObject
    ih::Ref<ih::Transform> _iconTransform;
    ih::Ref<ih::Transform> _bounceTransform;
    float _bounceDuration = 0.25f;
    ih::AnimationCurve _bounceCurve;

public:
    ih::Camera* Camera();
    float Value() const { return _value; }
    size_t IconsInFlight() const { return _allCurrencyObjects.size(); }

    void SetInstantly(float value);
    // Only while the menu is active and enabled.
    void Refresh(float value);
    void Refresh(float value, const ih::Vec3& fromWorldPosition);
    void RemoveCurrencyObject(CurrencyObject* icon);
    void Bounce();

protected:
    void OnHideEnd() override;

private:
    void ShowValue(float value);
    static ih::Routine CountTo(ih::Ref<MenuCurrencyInfo> self, float target);
    static ih::Routine BounceRoutine(ih::Ref<MenuCurrencyInfo> self);

    ih::RoutineHandle _refresher;
    ih::RoutineHandle _bouncer;
    float _value = 0;
    ih::Ref<ih::Camera> m_camera;
    std::vector<ih::Ref<CurrencyObject>> _allCurrencyObjects;
};

// Shows MenuCurrencyInfo with the HUD and feeds it one currency of one account: gains fly
// in from where they happened, spends roll the counter down.
class CurrencyInfoFeed : public ih::Component {
    IH_CLASS(CurrencyInfoFeed, ih::Component)

    std::string _accountId = "Player";
    PallimorTools::Vault::Currency* _currency = nullptr;  // none: the main currency

public:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void FollowHud();
    void ShowWithHud();
    PallimorTools::Vault::Account* _account = nullptr;
    ih::Subscription _changed, _hudShown, _hudHidden;
};

}  // namespace Menus
