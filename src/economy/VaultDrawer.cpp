/*
 * Shows an account's holdings on screen in two separate ways, both driven by the account's Changed
 * event. The drawer builds its rows when linked and, on a change, reads the held amount back from
 * the account, whereas the canvas works from the event's own amount and position to launch icon
 * tweens. Rows are looked up by currency index, so their order has to match the vault's currency
 * list. Event handlers, the counting routine and tween callbacks can run after their object is
 * gone, so they hold an ih::Ref and test it first.
 */
#include "economy/VaultDrawer.hpp"

#include "PallimorTools/MenuManager/Animations.hpp"
#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "PallimorTools/MenuManager/UiCollect.hpp"
#include "economy/Vault.hpp"
#include "platform/math/Random.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/Graphics.hpp"
#include "platform/ui/Layout.hpp"
#include "platform/ui/UiTweens.hpp"

#include <algorithm>
#include <cmath>

using PallimorTools::Vault::AccountCurrencyDrawer;
using PallimorTools::Vault::VaultCanvas;
using PallimorTools::Vault::VaultDrawer;

IH_TYPE(PallimorTools::Vault::AccountCurrencyDrawer) {
    t.Field("Txt", &AccountCurrencyDrawer::Txt);
    t.Field("Img", &AccountCurrencyDrawer::Img);
    t.Field("_collectData", &AccountCurrencyDrawer::_collectData);
    t.Field("_collectStart", &AccountCurrencyDrawer::_collectStart);
    t.Field("_collectTarget", &AccountCurrencyDrawer::_collectTarget);
    t.Field("_bounceTransform", &AccountCurrencyDrawer::_bounceTransform);
    t.Field("_bouncerAnimation", &AccountCurrencyDrawer::_bouncerAnimation);
}

IH_TYPE(PallimorTools::Vault::VaultDrawer) {
    t.Field("self", &VaultDrawer::self);
    t.Field("noun", &VaultDrawer::noun);
    t.Field("background", &VaultDrawer::background);
    t.Field("layout", &VaultDrawer::layout);
    t.Field("rowTemplate", &VaultDrawer::rowTemplate);
}

IH_TYPE(PallimorTools::Vault::VaultCanvas) {
    t.Field("cam", &VaultCanvas::cam);
    t.Field("distanceRange", &VaultCanvas::distanceRange);
    t.Field("durationRange", &VaultCanvas::durationRange);
    t.Field("max", &VaultCanvas::max);
}

namespace PallimorTools::Vault {

// --- row ----------------------------------------------------------------------------------

void AccountCurrencyDrawer::Refresh(float amount, const ih::Vec3& fromWorldPosition) {
    // Icons fly only for a gain. A zero or negative amount, or a missing menu manager, start point
    // or collect data, skips the flight, but the number below still counts.
    if (amount > 0) {
        using Menus::Animations::UiCollect;
        auto* manager = Menus::MenuManager::Instance();
        UiCollect* collect = manager ? manager->GetUiCollect() : nullptr;
        ih::RectTransform* start = _collectStart.Get();
        if (collect && start && _collectData) {
            ih::Camera* camera = ih::Camera::Main();
            const ih::Vec3 screen =
                camera ? camera->WorldToScreenPoint(fromWorldPosition) : ih::Vec3(0);
            // The depth that comes with the screen point is dropped, which keeps the start in the
            // z = 0 plane.
            start->GetTransform().SetPosition(ih::Vec3(screen.x, screen.y, 0));
            const ih::Ref<ih::RectTransform> bounce = _bounceTransform;
            auto* animation = _bouncerAnimation;
            collect->Play(_collectData, amount, start, _collectTarget.Get(), [bounce, animation] {
                if (bounce && animation) animation->Play(bounce.Get());
            });
        }
    }
    // A count still running would otherwise lose the rest of its amount.
    const float target = (Refreshing() ? _target : _value) + amount;
    // Must come after the target is worked out, because Refreshing() reads the handle cleared
    // here. Example: a count from 0 to 10 shows 4 when 5 more arrives; the target becomes 10 + 5 =
    // 15 and the new count runs from 4 to 15.
    StopRefresh();
    _target = target;
    _refresh = StartRoutine(CountTo(ih::Ref<AccountCurrencyDrawer>(this), _value, target));
}

// Leaves _value where the count had got to, so the next Refresh carries on from the shown number.
void AccountCurrencyDrawer::StopRefresh() {
    if (_refresh) StopRoutine(_refresh);
    _refresh = {};
}

ih::Routine AccountCurrencyDrawer::CountTo(ih::Ref<AccountCurrencyDrawer> self, float from,
                                           float to) {
    float elapsed = 0;
    while (elapsed < REFRESH_TIME) {
        if (!self) co_return;
        self->_value = from + (to - from) * (elapsed / REFRESH_TIME);
        if (ih::Text* t = self->Txt.Get()) t->text = Vault::FormatCurrencyAmount(self->_value);
        co_await ih::NextFrame{};
        elapsed += ih::Time::DeltaTime();
    }
    if (!self) co_return;
    // The loop ends without having written the full amount, so the exact target is set here
    // whatever the frame lengths were.
    self->_value = to;
    if (ih::Text* t = self->Txt.Get()) t->text = Vault::FormatCurrencyAmount(to);
}

// --- drawer ---------------------------------------------------------------------------------

void VaultDrawer::Awake() {
    Initialize();
}

// Ends the subscription and both bumps together, so neither a change nor a running tween acts for
// this drawer afterwards.
void VaultDrawer::OnDestroy() {
    _changed.Unsubscribe();
    _scaleTweener.Kill();
    _colorTweener.Kill();
}

void VaultDrawer::Initialize() {
    if (AccountCurrencyDrawer* t = rowTemplate.Get()) t->Owner().SetActive(false);
    Clear();
}

// The rows stay as they are and keep showing the last amounts; Clear removes them.
void VaultDrawer::Unlink() {
    _changed.Unsubscribe();
    _account = nullptr;
}

void VaultDrawer::Link(Account* account) {
    if (!account) return;
    // Dropping the old link first keeps the drawer subscribed to one account at a time.
    Unlink();
    _account = account;
    if (ih::Text* t = noun.Get()) t->text = account->id;
    _changed = account->Changed.Subscribe(
        [self = ih::Ref<VaultDrawer>(this)](const Currency* c, float amount, ih::Vec3 at) {
            if (self) self->OnChanged(c, amount, at);
        });
    Clear();
    for (Currency* currency : Vault::Currencies()) {
        // The row is made before the currency is tested, so an empty entry in the list still takes
        // up a place and later rows keep their currency's index.
        AccountCurrencyDrawer* row = CreateRow();
        if (row && currency) Show(*row, *currency);
    }
}

void VaultDrawer::Clear() {
    for (const ih::Ref<AccountCurrencyDrawer>& row : items)
        if (AccountCurrencyDrawer* r = row.Get()) ih::Destroy(&r->Owner());
    items.clear();
}

AccountCurrencyDrawer* VaultDrawer::CreateRow() {
    const AccountCurrencyDrawer* prototype = rowTemplate.Get();
    // Without a template no row can be made; callers treat null as "nothing to show".
    if (!prototype) return nullptr;
    ih::Transform* parent = layout ? &layout->GetTransform() : &GetTransform();
    AccountCurrencyDrawer* row = ih::Instantiate(*prototype, parent);
    if (!row) return nullptr;
    // The template is kept inactive, so its copy is switched on explicitly.
    row->Owner().SetActive(true);
    items.emplace_back(row);
    return row;
}

void VaultDrawer::Show(AccountCurrencyDrawer& row, const Currency& currency) {
    const float held = _account ? _account->Get(&currency) : 0.0f;
    row.Owner().SetActive(!currency.hideIfZero || held > 0);
    // Keeps the row's value in step with the text, since a later Refresh counts from it.
    row.SetValue(held);
    if (ih::Text* t = row.Txt.Get()) t->text = Vault::FormatCurrencyAmount(held);
    if (ih::Image* i = row.Img.Get()) i->sprite = currency.icon;
}

void VaultDrawer::OnChanged(const Currency* currency, float, ih::Vec3) {
    int index = 0;
    Currency* found = nullptr;
    // A currency the vault does not know changes nothing. The index found here also selects the
    // row.
    if (!Vault::TryGetCurrencyIndex(currency, index) || !Vault::TryGetCurrency(currency, found) ||
        !found)
        return;
    // Makes up missing rows when the index lies past the end: with 3 rows and index 4, two more
    // are added. Each pass adds a row or returns, so the loop ends.
    while (items.size() <= size_t(index))
        if (!CreateRow()) return;
    AccountCurrencyDrawer* row = items[size_t(index)].Get();
    if (!row) return;
    Show(*row, *found);
    Bump(*row);
}

void VaultDrawer::Bump(AccountCurrencyDrawer& row) {
    using ih::Ease;
    using ih::LoopType;
    if (_scaleTweener.IsActive()) {
        _scaleTweener.Restart();
    } else {
        // Two yoyo loops are one swell and one return, 0.125 s each, so the bump lasts 0.25 s and
        // ends at the scale it began with.
        _scaleTweener = ih::Tweens::Scale(row.GetTransform(), BUMP_SCALE, BUMP_DURATION)
                            .SetLoops(2, LoopType::Yoyo)
                            .SetEase(Ease::InSine);
    }
    // Handled apart from the scale because a row may have no text to colour.
    if (_colorTweener.IsActive()) {
        _colorTweener.Restart();
    } else if (ih::Text* text = row.Txt.Get()) {
        _colorTweener = ih::Tweens::Color(*text, _greenColor, BUMP_DURATION)
                            .SetLoops(2, LoopType::Yoyo)
                            .SetEase(Ease::InSine);
    }
}

// --- canvas ---------------------------------------------------------------------------------

void VaultCanvas::Link(Account* a, ih::RectTransform* target) {
    Unlink();
    account = a;
    root = target;
    if (!a) return;
    _changed = a->Changed.Subscribe(
        [self = ih::Ref<VaultCanvas>(this)](const Currency* c, float amount, ih::Vec3 at) {
            if (self) self->OnChanged(c, amount, at);
        });
}

// Bursts already in flight still finish: their callbacks hold the icon and the target, not the
// canvas.
void VaultCanvas::Unlink() {
    _changed.Unsubscribe();
    account = nullptr;
}

void VaultCanvas::OnDestroy() {
    Unlink();
}

size_t VaultCanvas::ActiveIconCount() const {
    size_t n = 0;
    for (const ih::Ref<ih::Image>& i : items)
        if (i && i->Owner().ActiveSelf()) ++n;
    return n;
}

// The active flag is the pool's only bookkeeping: an inactive icon is free. The caller has to
// activate the icon before asking for another, or it would get the same one again. A new icon is
// made only when none is free.
ih::Image* VaultCanvas::TakeIcon() {
    for (const ih::Ref<ih::Image>& i : items)
        if (i && !i->Owner().ActiveSelf()) return i.Get();
    ih::SceneObject* o = ih::SceneObject::Create(std::to_string(items.size()), GetTransform());
    auto& rt = o->AddComponent<ih::RectTransform>();
    rt.sizeDelta = {64, 64};
    auto& image = o->AddComponent<ih::Image>();
    // Keeps flying icons from catching pointer input meant for the UI beneath them.
    image.raycastTarget = false;
    items.emplace_back(&image);
    return &image;
}

void VaultCanvas::OnChanged(const Currency* currency, float amount, ih::Vec3 position) {
    Currency* found = nullptr;
    if (amount <= 0 || !Vault::TryGetCurrency(currency, found) || !found) return;
    // One icon per started unit, up to max: 0.2 gives 1, 2.5 gives 3, and 250 gives 100 with the
    // default. The cap is applied in double, before the conversion, so a huge amount cannot
    // overflow the int; a negative max counts as 0.
    const int count = int(std::min(std::ceil(double(amount)), double(std::max(max, 0))));
    ih::Camera* camera = cam.Get();
    const ih::Vec3 screen = camera ? camera->WorldToScreenPoint(position) : ih::Vec3(0);
    const ih::Vec3 start(screen.x, screen.y, 0);
    for (int k = 0; k < count; ++k) {
        ih::Image* icon = TakeIcon();
        ih::Transform& t = icon->GetTransform();
        icon->Owner().SetActive(true);
        icon->sprite = found->icon;
        // A reused icon ended its last flight at the target with scale 0, so its placement is set
        // afresh before the tweens start.
        t.SetPosition(start);
        t.SetRotation(ih::Quat(1, 0, 0, 0));
        t.SetLocalScale(ih::Vec3(0));
        const float d = ih::Random::Range(durationRange.x, durationRange.y);
        ih::Vec2 dir = ih::Random::InsideUnitCircle();
        if (glm::length(dir) > 1.0f) dir = glm::normalize(dir);
        // The direction may be shorter than 1, so this is the longest reach, not the exact one: a
        // direction of length 0.6 with distance 150 lands 90 units out.
        const float distance = ih::Random::Range(distanceRange.x, distanceRange.y);
        ih::Tweens::Scale(t, 1.0f, d);
        ih::Tweens::Move(t, start + ih::Vec3(dir * distance, 0), d)
            .OnComplete([icon = ih::Ref<ih::Image>(icon), target = root, d] {
                if (!icon) return;
                ih::Transform& it = icon->GetTransform();
                // The target is read when the burst ends, so the icon heads for where it is by
                // then. If it is gone, the icon shrinks on the spot.
                const ih::Vec3 end = target ? target->GetTransform().Position() : it.Position();
                ih::Tweens::Rotate(it, ih::Quat(1, 0, 0, 0), d * 0.5f);
                ih::Tweens::Scale(it, 0.0f, d * 0.5f);
                // The second leg takes half the time of the first: with d = 0.4 the whole flight
                // lasts 0.6 s. Deactivating the icon at its end is what frees it for TakeIcon.
                ih::Tweens::Move(it, end, d * 0.5f).OnComplete([icon] {
                    if (icon) icon->Owner().SetActive(false);
                });
            });
    }
}

}  // namespace PallimorTools::Vault
