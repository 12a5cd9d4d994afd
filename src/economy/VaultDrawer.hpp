// Vault displays: UI that shows what an account holds.
//
// VaultDrawer is a small vertical list following one account (the one over each
// character's head): a row per vault currency, in currency order, with the currency's
// icon and FormatCurrencyAmount of the amount held. A currency whose `hideIfZero` is set
// hides its row while the account holds none of it. Every change of the account bumps
// that currency's row: it shows the new amount and swells to 1.1 and back with its text
// flashing green. The drawer keeps one bump of each kind: a change while they run starts
// them over on the row they were made for.
//
// VaultCanvas bursts currency icons out of the screen point of each gain and sends them to
// a target on screen.
#pragma once

#include "economy/Account.hpp"
#include "economy/Currency.hpp"
#include "platform/event/Event.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"
#include "platform/tween/Tween.hpp"

#include <vector>

namespace ih {
class Camera;
class Image;
class RectTransform;
class Text;
class VerticalLayoutGroup;
}  // namespace ih

namespace PallimorTools::Menus::Animations {
class AnimationSettings;
class UiCollectData;
}  // namespace PallimorTools::Menus::Animations

namespace PallimorTools::Vault {

// One row of a drawer: a currency's icon and amount.
class AccountCurrencyDrawer : public ih::Component {
    IH_CLASS(AccountCurrencyDrawer, ih::Component)

public:
    static constexpr float REFRESH_TIME = 0.5f;  // seconds of the counting refresh

    ih::Ref<ih::Text> Txt;
    ih::Ref<ih::Image> Img;

private:
    // The animated refresh.
    Menus::Animations::UiCollectData* _collectData = nullptr;
    ih::Ref<ih::RectTransform> _collectStart;
    ih::Ref<ih::RectTransform> _collectTarget;
    ih::Ref<ih::RectTransform> _bounceTransform;
    Menus::Animations::AnimationSettings* _bouncerAnimation = nullptr;

public:
    // Icons fly from the screen point of `fromWorldPosition` to the row (for a gain), and
    // the shown number counts linearly to its value + `amount` over REFRESH_TIME. A refresh
    // during a count counts on from the shown number to the earlier target + `amount`.
    void Refresh(float amount, const ih::Vec3& fromWorldPosition);
    void StopRefresh();
    float Value() const { return _value; }
    void SetValue(float value) { _value = value; }
    bool Refreshing() const { return _refresh.IsRunning(); }

private:
    static ih::Routine CountTo(ih::Ref<AccountCurrencyDrawer> self, float from, float to);
    float _value = 0;
    float _target = 0;  // of the running count
    ih::RoutineHandle _refresh;
};

class VaultDrawer : public ih::Component {
    IH_CLASS(VaultDrawer, ih::Component)

public:
    static constexpr float BUMP_SCALE = 1.1f;
    static constexpr float BUMP_DURATION = 0.125f;

    ih::Ref<ih::RectTransform> self;
    ih::Ref<ih::Text> noun;  // shows the account id
    ih::Ref<ih::Image> background;
    ih::Ref<ih::VerticalLayoutGroup> layout;     // receives the rows
    ih::Ref<AccountCurrencyDrawer> rowTemplate;  // deactivated at initialisation

    // Hides the row template and clears the rows (the creation step).
    void Initialize();
    // Follows `account` (none: ignored), with one row per vault currency.
    void Link(Account* account);
    void Unlink();
    // Destroys every row.
    void Clear();

    Account* LinkedAccount() const { return _account; }
    // The rows, by currency index.
    const std::vector<ih::Ref<AccountCurrencyDrawer>>& Items() const { return items; }
    ih::TweenHandle ScaleTween() const { return _scaleTweener; }
    ih::TweenHandle ColorTween() const { return _colorTweener; }

    void Awake() override;
    void OnDestroy() override;

private:
    void OnChanged(const Currency* currency, float amount, ih::Vec3 position);
    AccountCurrencyDrawer* CreateRow();
    // Visibility, text and icon of a row from the account.
    void Show(AccountCurrencyDrawer& row, const Currency& currency);
    void Bump(AccountCurrencyDrawer& row);

    std::vector<ih::Ref<AccountCurrencyDrawer>> items;
    Account* _account = nullptr;
    ih::Subscription _changed;
    ih::TweenHandle _scaleTweener;
    ih::TweenHandle _colorTweener;
    ih::Color _greenColor{0, 1, 0, 1};
};

// Screen-space bursts of currency icons at every gain of an account.
class VaultCanvas : public ih::Component {
    IH_CLASS(VaultCanvas, ih::Component)

public:
    ih::Ref<ih::Camera> cam;  // projects the gain's world position; none: the screen origin
    ih::Vec2 distanceRange{100, 200};  // burst distance, screen units
    ih::Vec2 durationRange{0.3f, 0.6f};
    int max = 100;  // icons per gain at most

    // Every gain of `account` bursts icons that end at `root`.
    void Link(Account* account, ih::RectTransform* root);
    void Unlink();

    // The icon images made so far (reused once they are done).
    const std::vector<ih::Ref<ih::Image>>& Icons() const { return items; }
    size_t ActiveIconCount() const;

    void OnDestroy() override;

private:
    void OnChanged(const Currency* currency, float amount, ih::Vec3 position);
    ih::Image* TakeIcon();

    std::vector<ih::Ref<ih::Image>> items;
    Account* account = nullptr;
    ih::Ref<ih::RectTransform> root;
    ih::Subscription _changed;
};

}  // namespace PallimorTools::Vault
