/*
 * Runs a burst of icons as two kinds of routine. Play turns a currency amount into an icon count
 * and starts CollectRoutine, which spreads the launches over the spawn duration; Launch takes an
 * icon from the pool and starts its Flight, whose end hands the icon back through TakeBack.
 * _movingObjects lists the icons in the air, so that OnDisable can recall them. The routines run
 * on the animation service and not on the component, so they hold Refs and test them before
 * touching an object after a wait. The data is held by plain pointer and has to outlive the burst.
 */
#include "PallimorTools/MenuManager/UiCollect.hpp"

#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "platform/math/Random.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <algorithm>
#include <cmath>

using namespace PallimorTools::Menus::Animations;

IH_TYPE(PallimorTools::Menus::Animations::UiCollectData) {
    t.Field("_initialDelay", &UiCollectData::_initialDelay);
    t.Field("_prefab", &UiCollectData::_prefab);
    t.Field("_prewarmObjectsCount", &UiCollectData::_prewarmObjectsCount);
    t.Field("_spawnDuration", &UiCollectData::_spawnDuration);
    t.Field("_currencyAmount", &UiCollectData::_currencyAmount);
    t.Field("_collectObjectsAmount", &UiCollectData::_collectObjectsAmount);
    t.Field("_duration", &UiCollectData::_duration);
    t.Field("_moveCurve", &UiCollectData::_moveCurve);
    t.Field("_horizontalShiftBounds", &UiCollectData::_horizontalShiftBounds);
    t.Field("_horizontalShiftCurve", &UiCollectData::_horizontalShiftCurve);
    t.Field("_verticalShiftBounds", &UiCollectData::_verticalShiftBounds);
    t.Field("_verticalShiftCurve", &UiCollectData::_verticalShiftCurve);
}
IH_TYPE(PallimorTools::Menus::Animations::UiCollectObject) {}
IH_TYPE(PallimorTools::Menus::Animations::UiCollect) {}

namespace PallimorTools::Menus::Animations {

namespace {
// Double, so that the short differences taken from it stay exact however long the session lasts.
double Now() {
    return ih::Engine::Current().GetTime().unscaledTime;
}
}  // namespace

// --- data ------------------------------------------------------------------------------

float UiCollectData::RollHorizontalShift() const {
    return _horizontalShiftBounds.value();
}

float UiCollectData::RollVerticalShift() const {
    return _verticalShiftBounds.value();
}

int UiCollectData::GetObjectsCount(float currency) const {
    const float t = ih::math::InverseLerp(_currencyAmount.min, _currencyAmount.max, currency);
    // Halves round to even, as the authoring tools count.
    return int(std::nearbyint(
        ih::math::Lerp(float(_collectObjectsAmount.min), float(_collectObjectsAmount.max), t)));
}

// --- icons -----------------------------------------------------------------------------

namespace {
ih::Routine Flight(ih::Ref<UiCollectObject> icon, ih::Ref<ih::RectTransform> to,
                   const UiCollectData* data, std::function<void()> onEnd) {
    const ih::Vec3 start = icon->GetTransform().Position();
    // Rolled once per flight: a new roll each frame would make the icon jitter instead of
    // following one arc.
    const float sx = data->RollHorizontalShift(), sy = data->RollVerticalShift();
    const float duration = data->Duration();
    // Keeps the last known place of `to`, so a flight whose target disappears still ends there.
    // With no target at all the icon ends where it started.
    ih::Vec3 target = to ? to->GetTransform().Position() : start;
    const double t0 = Now();
    // A duration of 0 or less skips the loop, and with it the division, and the icon lands at
    // once.
    while (Now() - t0 < duration) {
        const float t = float((Now() - t0) / duration);
        if (to) target = to->GetTransform().Position();  // a moving target is followed
        const float move = data->MoveCurve().Empty() ? t : data->MoveCurve().Evaluate(t);
        // The shifts are added to the straight path in world x and y. The landing below leaves
        // them out, so a shift curve that is not 0 at t = 1 shows as a jump.
        const ih::Vec3 p = start + (target - start) * move +
                           ih::Vec3(1, 0, 0) * sx * data->HorizontalShiftCurve().Evaluate(t) +
                           ih::Vec3(0, 1, 0) * sy * data->VerticalShiftCurve().Evaluate(t);
        icon->GetTransform().SetPosition(p);
        co_await ih::NextFrame{};
        if (!icon) co_return;
    }
    if (to) target = to->GetTransform().Position();
    icon->GetTransform().SetPosition(target);
    // MoveEnd goes first because `onEnd` leads to TakeBack, which clears it.
    if (icon->MoveEnd) icon->MoveEnd();
    if (onEnd) onEnd();
}
}  // namespace

// A new move replaces the one in progress, whose callbacks then do not run. `data` is kept by
// address until the icon lands.
void UiCollectObject::MoveTo(ih::RectTransform* to, const UiCollectData& data,
                             std::function<void()> onEnd) {
    StopFlight();
    _flight = AnimationService::Play(Flight(this, to, &data, std::move(onEnd)));
}

void UiCollectObject::StopFlight() {
    if (_flight.IsRunning()) AnimationService::Stop(_flight);
    _flight = {};
}

// --- overlay ---------------------------------------------------------------------------

Utils::UiPool* UiCollect::Pool() {
    if (!m_uiPool) {
        Utils::UiPool* p = GetComponent<Utils::UiPool>();
        m_uiPool = p ? p : &Owner().AddComponent<Utils::UiPool>();
    }
    return m_uiPool.Get();
}

void UiCollect::Start() {
    if (!m_canvas) m_canvas = ih::Ref<ih::Canvas>(GetComponent<ih::Canvas>());
    if (ih::Canvas* c = m_canvas.Get()) {
        if (ScreenSpaceCamera* ui = ScreenSpaceCamera::Instance()) c->worldCamera = ui->GetCamera();
        _renderMode = c->renderMode;
    }
}

// May be called before Start, so it looks the canvas up itself. The mode is remembered even when
// there is no canvas.
void UiCollect::SetRenderMode(ih::RenderMode renderMode) {
    if (!m_canvas) m_canvas = ih::Ref<ih::Canvas>(GetComponent<ih::Canvas>());
    if (ih::Canvas* c = m_canvas.Get(); c && c->renderMode != renderMode)
        c->renderMode = renderMode;
    _renderMode = renderMode;
}

// The argument's type picks the overload: 50.0f is an amount of currency to convert, 50 is exactly
// 50 icons. Null data returns without calling `onEnd`.
void UiCollect::Play(const UiCollectData* data, float currency, ih::RectTransform* fromUi,
                     ih::RectTransform* toUi, std::function<void()> onEnd,
                     std::function<void()> onEach) {
    if (!data) return;
    Play(data, data->GetObjectsCount(currency), fromUi, toUi, std::move(onEnd), std::move(onEach));
}

void UiCollect::Play(const UiCollectData* data, int amount, ih::RectTransform* fromUi,
                     ih::RectTransform* toUi, std::function<void()> onEnd,
                     std::function<void()> onEach) {
    GetTransform().SetAsLastSibling();  // drawn over the other menus
    AnimationService::Play(
        CollectRoutine(this, data, amount, fromUi, toUi, std::move(onEnd), std::move(onEach)));
}

ih::Routine UiCollect::CollectRoutine(ih::Ref<UiCollect> self, const UiCollectData* data,
                                      int amount, ih::Ref<ih::RectTransform> fromUi,
                                      ih::Ref<ih::RectTransform> toUi, std::function<void()> onEnd,
                                      std::function<void()> onEach) {
    // Nothing to launch: the routine ends without calling `onEnd`. This also keeps the division
    // below from a count of 0.
    if (amount <= 0 || !data) co_return;
    if (data->InitialDelay() > 0) {
        co_await ih::WaitRealSeconds(data->InitialDelay());
        if (!self) co_return;
    }
    // 0.5 s for 10 icons gives one every 0.05 s.
    const float interval = data->SpawnDuration() / float(amount);
    // Launches keep to their schedule even when a frame is longer than the interval.
    const double t0 = Now();
    int launched = 0;
    while (launched < amount) {
        // Without a spawn duration one icon leaves per frame, as the frame wait below follows each
        // pass.
        if (interval <= 0) {
            self->Launch(*data, fromUi.Get(), toUi.Get(), onEach);
            ++launched;
        } else {
            // Catches up after a long frame: at 0.12 s with a 0.05 s interval the icons due at 0,
            // 0.05 and 0.10 have all left. The small tolerance keeps rounding from delaying an
            // icon that is due exactly now.
            while (launched < amount && Now() >= t0 + double(launched) * interval - 1e-9) {
                self->Launch(*data, fromUi.Get(), toUi.Get(), onEach);
                ++launched;
            }
        }
        co_await ih::NextFrame{};
        if (!self) co_return;
    }
    // One interval past the last launch, plus a flight: 10 icons at 0.05 s and a 0.5 s flight end
    // at 1.0 s, while the last icon leaves at 0.45 s and is due at 0.95 s.
    const double end = t0 + double(amount) * std::max(interval, 0.0f) + data->Duration();
    // Nothing of `self` is used after this wait, so it needs no test.
    if (Now() < end) co_await ih::WaitRealSeconds(float(end - Now()));
    if (onEnd) onEnd();
}

void UiCollect::Launch(const UiCollectData& data, ih::RectTransform* fromUi,
                       ih::RectTransform* toUi, std::function<void()> onEach) {
    Utils::UiPool* pool = Pool();
    ih::SceneObject* o = pool ? pool->Create(data.Prefab()) : nullptr;
    if (!o) return;
    if (fromUi) o->GetTransform().SetPosition(fromUi->GetTransform().Position());
    UiCollectObject* icon = o->GetComponent<UiCollectObject>();
    // A prefab without a UiCollectObject cannot fly, so its copy goes straight back.
    // CollectRoutine still counts the launch.
    if (!icon) {
        pool->Remove(o);
        return;
    }
    icon->MoveEnd = std::move(onEach);
    // Listed before the flight starts, so that TakeBack finds the icon whenever it lands.
    _movingObjects.push_back(icon);
    ih::Ref<UiCollect> self(this);
    ih::Ref<UiCollectObject> ref(icon);
    icon->MoveTo(toUi, data, [self, ref] {
        if (self && ref) self->TakeBack(ref.Get());
    });
}

// Clears MoveEnd first, so that a pooled icon does not carry this burst's callback into its next
// use. An icon recalled in mid-flight therefore never reports an arrival.
void UiCollect::TakeBack(UiCollectObject* icon) {
    icon->MoveEnd = nullptr;
    icon->StopFlight();
    if (Utils::UiPool* pool = Pool()) pool->Remove(&icon->Owner());
    std::erase(_movingObjects, ih::Ref<UiCollectObject>(icon));
}

void UiCollect::OnDisable() {
    // Icons in flight go back to the pool at once (at shutdown they simply go).
    std::vector<ih::Ref<UiCollectObject>> flying;
    // TakeBack erases from _movingObjects, so the loop walks a list of its own; walking the member
    // would invalidate the iteration.
    flying.swap(_movingObjects);
    if (ih::Engine* e = ih::Engine::TryCurrent(); !e || e->IsQuitting()) return;
    for (const ih::Ref<UiCollectObject>& r : flying)
        if (UiCollectObject* icon = r.Get()) TakeBack(icon);
}

void UiCollect::PrewarmCollect(const UiCollectData* data) {
    if (data && data->PrewarmObjectsCount() > 0)
        Pool()->PrewarmPool(data->Prefab(), data->PrewarmObjectsCount());
}

bool UiCollect::CollectWasPrewarmed(const UiCollectData* data) {
    return data && Pool()->PoolExists(data->Prefab());
}

}  // namespace PallimorTools::Menus::Animations
