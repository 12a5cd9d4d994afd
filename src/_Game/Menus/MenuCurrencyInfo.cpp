/*
 * Shows an account's balance as a counter, with icons that fly to it when money comes in.
 * CurrencyInfoFeed listens to the account and to the HUD: a change in its currency calls Refresh,
 * and the counter shows and hides with the HUD. Refresh starts CountTo, which runs the number to
 * the new balance, and a landing icon calls back to make the counter bounce. _refresher and
 * _bouncer hold one routine each, stopped before the next one starts, so that two never write the
 * same number or scale.
 */
#include "_Game/Menus/MenuCurrencyInfo.hpp"

#include "_Game/Menus/InGame.hpp"
#include "economy/Vault.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>
#include <cmath>

IH_TYPE(Menus::CurrencyObject) {
    t.Field("_moveDuration", &Menus::CurrencyObject::_moveDuration);
    t.Field("_moveCurve", &Menus::CurrencyObject::_moveCurve);
}

IH_TYPE(Menus::MenuCurrencyInfo) {
    t.Field("_valueText", &Menus::MenuCurrencyInfo::_valueText);
    t.Field("_currencyObjectPrefab", &Menus::MenuCurrencyInfo::_currencyObjectPrefab);
    t.Field("_iconTransform", &Menus::MenuCurrencyInfo::_iconTransform);
    t.Field("_bounceTransform", &Menus::MenuCurrencyInfo::_bounceTransform);
    t.Field("_bounceDuration", &Menus::MenuCurrencyInfo::_bounceDuration);
    t.Field("_bounceCurve", &Menus::MenuCurrencyInfo::_bounceCurve);
}

IH_TYPE(Menus::CurrencyInfoFeed) {
    t.Field("_accountId", &Menus::CurrencyInfoFeed::_accountId);
    t.Field("_currency", &Menus::CurrencyInfoFeed::_currency);
}

namespace Menus {

namespace {
float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
}  // namespace

// --- CurrencyObject --------------------------------------------------------------------

void CurrencyObject::Move(const ih::Vec3& from, const ih::Vec3& to,
                          std::function<void(CurrencyObject*)> onEnd) {
    _onEnd = std::move(onEnd);
    _from = from;
    _to = to;
    GetTransform().SetPosition(from);
    _elapsed = 0;
    // Under an inactive parent the icon stays at `from` and its callback does not run.
    _moving = Owner().ActiveInHierarchy();
}

void CurrencyObject::RemoveNow() {
    // A removed icon must not report a landing: OnHideEnd is walking the very list that
    // RemoveCurrencyObject erases from.
    _onEnd = nullptr;
    _moving = false;
    ih::Destroy(&Owner());
}

void CurrencyObject::FixedUpdate() {
    if (!_moving) return;
    _elapsed += ih::Time::DeltaTime();
    // A duration of 0 or less fails this test on the first step, so the icon lands without a
    // division by 0.
    if (_elapsed < _moveDuration) {
        // Clamped, so a curve that overshoots cannot carry the icon past either end.
        const float k = Clamp01(_moveCurve.Evaluate(_elapsed / _moveDuration));
        GetTransform().SetPosition(glm::mix(_from, _to, k));
        return;
    }
    _moving = false;
    GetTransform().SetPosition(_to);
    auto onEnd = std::move(_onEnd);
    _onEnd = nullptr;
    // Called before the destroy, while the pointer it receives is still good.
    if (onEnd) onEnd(this);
    ih::Destroy(&Owner());
}

// A disabled icon is stopped for good: enabling it again neither resumes the flight nor restores
// the callback.
void CurrencyObject::OnDisable() {
    _moving = false;
    _onEnd = nullptr;
}

// --- MenuCurrencyInfo ------------------------------------------------------------------

ih::Camera* MenuCurrencyInfo::Camera() {
    if (!m_camera) m_camera = ih::Camera::Main();
    return m_camera.Get();
}

void MenuCurrencyInfo::ShowValue(float value) {
    if (auto* text = _valueText.Get()) {
        // Rounds down, so 12.9 shows as 12 and -0.5 as -1; NaN and infinity show as 0. The clamp
        // keeps the value within what int64_t can hold.
        const double shown = std::isfinite(value) ? std::floor(double(value)) : 0.0;
        text->text = std::to_string(int64_t(std::clamp(shown, -9.0e15, 9.0e15)));
    }
}

void MenuCurrencyInfo::SetInstantly(float value) {
    // A count still running would overwrite the new value on its next frame.
    StopRoutine(_refresher);
    _refresher = {};
    _value = value;
    ShowValue(value);
}

void MenuCurrencyInfo::Refresh(float value) {
    // The value is dropped while the counter is inactive; ShowWithHud reads the balance afresh
    // when it shows.
    if (!IsActiveAndEnabled()) return;
    StopRoutine(_refresher);
    _refresher = StartRoutine(CountTo(this, value));
    Bounce();
}

void MenuCurrencyInfo::Refresh(float value, const ih::Vec3& fromWorldPosition) {
    if (!IsActiveAndEnabled()) return;
    ih::SceneObject* prefab = _currencyObjectPrefab.Get();
    ih::Transform* icon = _iconTransform.Get();
    ih::Camera* camera = Camera();
    if (prefab && icon) {
        const ih::Vec3 screen =
            camera ? camera->WorldToScreenPoint(fromWorldPosition) : ih::Vec3(0);
        ih::SceneObject* made = ih::Instantiate(*prefab, &GetTransform());
        if (CurrencyObject* flying = made ? made->GetComponent<CurrencyObject>() : nullptr) {
            // Has to precede Move, which flies only an icon that is active in the hierarchy.
            made->SetActive(true);
            _allCurrencyObjects.emplace_back(flying);
            flying->Move(ih::Vec3(screen.x, screen.y, 0), icon->Position(),
                         [self = ih::Ref<MenuCurrencyInfo>(this)](CurrencyObject* landed) {
                             if (self) self->RemoveCurrencyObject(landed);
                         });
        } else if (made) {
            ih::Destroy(made);
        }
    }
    // The number starts counting at once, without waiting for the icon; the bounce comes when the
    // icon lands.
    StopRoutine(_refresher);
    _refresher = StartRoutine(CountTo(this, value));
}

void MenuCurrencyInfo::RemoveCurrencyObject(CurrencyObject* icon) {
    // Also sweeps out references to icons that no longer exist.
    std::erase_if(_allCurrencyObjects, [&](auto& r) { return !r || r.Get() == icon; });
    Bounce();
}

void MenuCurrencyInfo::Bounce() {
    StopRoutine(_bouncer);
    _bouncer = StartRoutine(BounceRoutine(this));
}

void MenuCurrencyInfo::OnHideEnd() {
    for (auto& icon : _allCurrencyObjects)
        if (CurrencyObject* o = icon.Get()) o->RemoveNow();
    _allCurrencyObjects = {};
    StopRoutine(_bouncer);
    StopRoutine(_refresher);
    // A bounce stopped halfway would leave the counter at an odd scale.
    if (auto* t = _bounceTransform.Get()) t->SetLocalScale(ih::Vec3(1));
    Menu::OnHideEnd();
}

ih::Routine MenuCurrencyInfo::CountTo(ih::Ref<MenuCurrencyInfo> self, float target) {
    // Starts from the number on display, so a refresh that interrupts another goes on without a
    // jump.
    const float start = self->_value;
    const double begin = ih::Time::GetTimeDouble();
    while (true) {
        const float elapsed = float(ih::Time::GetTimeDouble() - begin);
        if (elapsed >= REFRESH_TIME) break;
        // Reaches the target after 0.5 s, unless REFRESH_TIME ends the loop sooner: going from 100
        // to 200, it shows 150 at 0.25 s.
        self->_value = start + (target - start) * Clamp01(elapsed * 2);
        self->ShowValue(self->_value);
        co_await ih::NextFrame{};
        if (!self) co_return;
    }
    self->_value = target;
    self->ShowValue(target);
}

ih::Routine MenuCurrencyInfo::BounceRoutine(ih::Ref<MenuCurrencyInfo> self) {
    const double begin = ih::Time::GetTimeDouble();
    const float duration = self->_bounceDuration;
    while (true) {
        const float elapsed = float(ih::Time::GetTimeDouble() - begin);
        // The duration is tested before the division below, so 0 or less just sets the scale to 1.
        if (elapsed >= duration || duration <= 0) break;
        if (auto* t = self->_bounceTransform.Get())
            t->SetLocalScale(ih::Vec3(self->_bounceCurve.Evaluate(elapsed / duration)));
        co_await ih::NextFrame{};
        if (!self) co_return;
    }
    if (auto* t = self->_bounceTransform.Get()) t->SetLocalScale(ih::Vec3(1));
}

// --- CurrencyInfoFeed ------------------------------------------------------------------

void CurrencyInfoFeed::Start() {
    using PallimorTools::Vault::Vault;
    if (!_currency) _currency = Vault::MainCurrency();
    // Without a vault _account stays empty, and FollowHud and ShowWithHud then do nothing.
    if (!Vault::IsInitialized()) return;
    _account = Vault::OpenAccount(_accountId);
    _changed = _account->Changed.Subscribe(
        [this](const PallimorTools::Vault::Currency* c, float amount, ih::Vec3 position) {
            if (c != _currency || !_account) return;
            MenuCurrencyInfo* info = MenuCurrencyInfo::Instance();
            if (!info) return;
            const float now = _account->Get(_currency);
            // A gain sends an icon from where it was earned; a loss only counts and bounces.
            if (amount > 0)
                info->Refresh(now, position);
            else
                info->Refresh(now);
        });
    FollowHud();
}

void CurrencyInfoFeed::Update() {
    // Tries each frame until there is a HUD to subscribe to.
    if (!_hudShown.Active()) FollowHud();
}

void CurrencyInfoFeed::FollowHud() {
    // The HUD is made when play starts; the counter comes and goes with it.
    InGame* hud = InGame::Created();
    if (!hud || !_account) return;
    _hudShown = hud->events.OnShowStart.Subscribe([this] { ShowWithHud(); });
    _hudHidden = hud->events.OnHideStart.Subscribe([] {
        if (MenuCurrencyInfo* info = MenuCurrencyInfo::Created()) info->Hide();
    });
    // The HUD may already be showing, in which case its OnShowStart came before this subscription.
    if (hud->IsShownOrAlmost()) ShowWithHud();
}

void CurrencyInfoFeed::ShowWithHud() {
    MenuCurrencyInfo* info = MenuCurrencyInfo::Instance();
    if (!info || !_account) return;
    // Set before Show, so the counter opens on the current balance instead of counting up from an
    // old one.
    info->SetInstantly(_account->Get(_currency));
    if (!info->IsShownOrAlmost()) info->Show();
}

// The account and HUD callbacks capture `this`, so they must not outlive the feed.
void CurrencyInfoFeed::OnDestroy() {
    _changed.Unsubscribe();
    _hudShown.Unsubscribe();
    _hudHidden.Unsubscribe();
}

}  // namespace Menus
