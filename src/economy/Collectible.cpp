/*
 * Takes an item from a touch to a credit. The trigger callbacks choose the current collecter,
 * TryMoveToCurrentCollecter shuts the volume and starts the Flight routine, and Collect pays and
 * sends the item back to the pool. OnDisable drops collecters and handlers, so a currency item
 * binds its crediting handler again when enabled. The harvest pick-up credits a touch itself or,
 * with an item beside it, only holds that item's volume for a while. The flight count and random
 * generator sit in one engine service shared by the collectibles.
 */
#include "economy/Collectible.hpp"

#include "core/ObjectPooler.hpp"
#include "economy/Price.hpp"
#include "economy/Vault.hpp"
#include "platform/haptics/Haptics.hpp"
#include "platform/log/Log.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/Instantiate.hpp"
#include "platform/scene/Time.hpp"
#include "services/GameSounds.hpp"

#include <algorithm>

using PallimorTools::Vault::Collectible;
using PallimorTools::Vault::CollectibleRessource;
using PallimorTools::Vault::CurrencyCollectible;

// Each field is listed under a string of its own, so renaming a member leaves the registered name
// as it was.
IH_TYPE(PallimorTools::Vault::Collectible) {
    t.Field("CollectMode", &Collectible::CollectMode);
    t.Field("_radius", &Collectible::_radius);
    t.Field("_trajectoryDuration", &Collectible::_trajectoryDuration);
    t.Field("_animPercentageThreshold", &Collectible::_animPercentageThreshold);
    t.Field("_lerpCurve", &Collectible::_lerpCurve);
    t.Field("_addScaleDown", &Collectible::_addScaleDown);
    t.Field("_bumpLocalOffset", &Collectible::_bumpLocalOffset);
    t.Field("_bumpDuration", &Collectible::_bumpDuration);
    t.Field("_addRotationForBump", &Collectible::_addRotationForBump);
    t.Field("_visuals", &Collectible::_visuals);
    t.Field("_collider", &Collectible::_collider);
}

IH_TYPE(PallimorTools::Vault::CurrencyCollectible) {
    t.Field("Currency", &CurrencyCollectible::Currency);
    t.Field("Amount", &CurrencyCollectible::Amount);
}

IH_TYPE(PallimorTools::Vault::CollectibleRessource) {
    t.Field("_currencyType", &CollectibleRessource::_currencyType);
    t.Field("_interact", &CollectibleRessource::_interact);
}

namespace PallimorTools::Vault {
namespace {

using Core::DesignPatterns::ObjectPooler;

// The class-wide values of the collectibles, fresh for every engine.
struct CollectibleState final : ih::EngineService {
    ih::XorShift32 rand{Collectible::RANDOM_SEED};
    int activeAnimationCount = 0;
    bool created = false;  // the first collectible has been created
};

CollectibleState& State() {
    return ih::Engine::Current().GetService<CollectibleState>();
}

// Unlike State, this may give null, so callers must check the result.
CollectibleState* FindState() {
    return ih::Engine::FindCurrentService<CollectibleState>();
}

// Counts one flight for as long as its routine's frame lives: an arrival, a stopped
// routine and a host that went away all give the slot back.
class FlightSlot {
public:
    FlightSlot() { ++State().activeAnimationCount; }
    ~FlightSlot() { Release(); }
    FlightSlot(const FlightSlot&) = delete;
    FlightSlot& operator=(const FlightSlot&) = delete;
    void Release() {
        // The flag makes a second call harmless: Flight releases the slot by hand on arrival, and
        // the destructor calls this again when the frame ends.
        if (!_held) return;
        _held = false;
        // A routine's frame can be destroyed when the service is no longer there; then there is no
        // count to lower.
        if (CollectibleState* s = FindState()) --s->activeAnimationCount;
    }

private:
    bool _held = true;
};

// Looks on the object that owns the collider, so that object must carry the ICollecter itself.
ICollecter* CollecterOf(ih::Collider& other) {
    return other.Owner().GetComponent<ICollecter>();
}

}  // namespace

// --- Collectible -----------------------------------------------------------------------

int Collectible::ActiveAnimationCount() {
    CollectibleState* s = FindState();
    return s ? s->activeAnimationCount : 0;
}

ih::XorShift32& Collectible::SharedRandom() {
    return State().rand;
}

void Collectible::Awake() {
    CollectibleState& s = State();
    // The first item to wake puts the generator back to its seed, so numbers drawn earlier through
    // SharedRandom do not shift the sequence of the bumps.
    if (!s.created) {
        s.created = true;
        s.rand.state = RANDOM_SEED;
        s.activeAnimationCount = 0;
    }
    Initialize();
}

void Collectible::Initialize() {
    ih::SphereCollider& volume = Collider();
    volume.isTrigger = true;
    volume.radius = _radius;
    _lerpCurve = ih::AnimationCurve::EaseInOut(0, 0, 1, 1);
}

ih::SphereCollider& Collectible::Collider() {
    // The cached reference is used while it lives; otherwise the object's own sphere is taken, or
    // one is added. Only that slower path sets the trigger flag and the radius again.
    if (ih::SphereCollider* c = _collider.Get()) return *c;
    ih::SphereCollider* c = GetComponent<ih::SphereCollider>();
    if (!c) c = &Owner().AddComponent<ih::SphereCollider>();
    c->isTrigger = true;
    c->radius = _radius;
    _collider = c;
    return *c;
}

void Collectible::OnEnable() {
    // A flight with scale-down leaves the item shrunk towards SCALE_DOWN, so full size is restored
    // for the next use.
    GetTransform().SetLocalScale(ih::Vec3(1));
    // A pooled item comes back pickable, whatever its last flight did to its volume.
    Collider().SetEnabled(!_held);
}

void Collectible::HoldVolume(bool hold) {
    // Set before the volume is touched, because OnEnable reads it: a held item that is enabled
    // again stays shut.
    _held = hold;
    if (hold)
        DisableVolume();
    else
        Collider().SetEnabled(true);
}

void Collectible::OnDisable() {
    // The handlers go before the tween is completed, so nothing that completion sets off can reach
    // a subscriber of this use.
    Collected.Clear();
    StopStackMoveTween();
    // Back in the pool, the item belongs to nobody.
    _currentCollecter.Reset();
    collecters.clear();
    _target.Reset();
}

void Collectible::OnTriggerEnter(ih::Collider& other) {
    ICollecter* collecter = CollecterOf(other);
    if (!collecter) return;
    // An active collecter becomes the current one at once, replacing an earlier one; an inactive
    // one waits in the list until OnTriggerStay finds it active.
    if (collecter->Active())
        _currentCollecter = ih::Ref<ICollecter>(collecter);
    else
        collecters.push_back(ih::Ref<ICollecter>(collecter));
    ih::HapticFeedback::Play(ih::HapticPreset::LightImpact);
    TryMoveToCurrentCollecter();
}

void Collectible::OnTriggerStay(ih::Collider&) {
    if (_currentCollecter) return;
    // The first active entry wins, which is the one that has been waiting longest. It moves out of
    // the list, so a collecter is not both waiting and current; references that have died are
    // passed over.
    for (size_t i = 0; i < collecters.size(); ++i) {
        ICollecter* c = collecters[i].Get();
        if (c && c->Active()) {
            _currentCollecter = collecters[i];
            collecters.erase(collecters.begin() + ptrdiff_t(i));
            break;
        }
    }
    TryMoveToCurrentCollecter();
}

void Collectible::OnTriggerExit(ih::Collider& other) {
    // Without this check, the exit sent by switching the volume off would clear the collecter that
    // the flight is about to head for.
    if (_disablingVolume) return;
    ICollecter* collecter = CollecterOf(other);
    if (!collecter) return;
    if (_currentCollecter == collecter) {
        _currentCollecter.Reset();
        return;
    }
    std::erase_if(collecters, [collecter](const ih::Ref<ICollecter>& c) { return c == collecter; });
}

void Collectible::DisableVolume() {
    ih::SphereCollider& volume = Collider();
    _disablingVolume = true;
    volume.SetEnabled(false);
    _disablingVolume = false;
}

void Collectible::TryMoveToCurrentCollecter() {
    ICollecter* collecter = _currentCollecter.Get();
    // With a full bag the volume stays on and no flight starts.
    if (!collecter || collecter->IsBagFull()) return;
    DisableVolume();
    if (_flight.IsRunning()) StopRoutine(_flight);
    _flight = {};
    _flight = StartRoutine(Flight());
}

ih::Routine Collectible::Flight() {
    CollectibleState& s = State();
    // The limit is tested before a slot is taken: with 25 flights running, the next touch is
    // collected on the spot and never counted.
    if (s.activeAnimationCount >= MAX_COLLECTIBLE_ANIMATION_COUNT || CollectMode == Mode::Instant) {
        Collect();
        co_return;
    }
    FlightSlot slot;
    // The flight steers by this copy, while Collect credits _currentCollecter.
    _target = _currentCollecter;
    ih::Transform& t = GetTransform();
    _startPosition = t.Position();
    _startScale = t.LocalScale();
    _startEuler = t.EulerAngles();
    _progress = 0;
    ih::Vec3 from = _startPosition;

    if (CollectMode == Mode::Bump) {
        const ICollecter* target = _target.Get();
        ih::Vec3 away = target ? _startPosition - _target->Position(nullptr) : ih::Vec3(0);
        away.y = 0;
        const float length = glm::length(away);
        // An item right above or below the collecter has no horizontal direction. Dividing by a
        // length near 0 would spoil the position, so the direction becomes zero, the sideways axis
        // with it, and the hop goes straight up.
        away = length > 1e-6f ? away / length : ih::Vec3(0);
        const ih::Vec3 up = ih::math::Up();
        const ih::Vec3 side = glm::cross(up, away);
        // Each draw is a statement of its own, which fixes the order; calls placed among the
        // arguments of one constructor could run in any order and change the bump for a given
        // seed.
        const float r1 = s.rand.NextFloat();
        const float r2 = s.rand.NextFloat();
        // The height varies and the side may flip. With an upward offset of 0.5, r1 = 0.5 gives
        // 0.5 × 1.25 = 0.625; with a sideways offset of 2, r2 = 0.25 gives +1 and r2 = 0.75 gives
        // -1.
        _bumpPoint = _startPosition + away * _bumpLocalOffset.z +
                     up * (_bumpLocalOffset.y * (0.5f + 1.5f * r1)) +
                     side * (_bumpLocalOffset.x * (1 - 2 * r2));
        const float r3 = s.rand.NextFloat();
        const float r4 = s.rand.NextFloat();
        const float r5 = s.rand.NextFloat();
        _bumpRotation = RANDOM_EULER_RANGE * ih::Vec3(r3, r4, r5);
        float elapsed = 0;
        // A bump duration of 0 skips the loop, so the division is never reached and the flight
        // starts from the bump point.
        while (elapsed < _bumpDuration) {
            elapsed += ih::Time::DeltaTime();
            const float p = ih::math::Clamp01(_lerpCurve.Evaluate(elapsed / _bumpDuration));
            t.SetPosition(glm::mix(_startPosition, _bumpPoint, p));
            if (_addRotationForBump) t.SetEulerAngles(glm::mix(_startEuler, _bumpRotation, p));
            co_await ih::NextFrame{};
        }
        from = _bumpPoint;
    }

    float elapsed = 0;
    do {
        ICollecter* target = _target.Get();
        if (!target) break;  // gone: nobody to credit on arrival
        elapsed += ih::Time::DeltaTime();
        // Kept unclamped for the loop's test, while the clamped p places the item, so a curve that
        // overshoots 1 does not carry it past the collecter.
        _progress = _lerpCurve.Evaluate(elapsed / _trajectoryDuration);
        const float p = ih::math::Clamp01(_progress);
        // The collecter's position is read again on each frame, so the item follows one that
        // moves.
        t.SetPosition(glm::mix(from, target->Position(nullptr), p));
        if (_addScaleDown) t.SetLocalScale(glm::mix(_startScale, ih::Vec3(SCALE_DOWN), p));
        // The loop ends once progress passes the threshold or time runs out. The time limit is
        // needed for a curve that never gets above the threshold, such as one that tops out at 1
        // with a threshold of 1.
        co_await ih::NextFrame{};
    } while (_progress <= _animPercentageThreshold && elapsed < _trajectoryDuration);

    // Given back before Collect, so that OnCollect and the Collected handlers already see a count
    // without this flight.
    slot.Release();
    Collect();
}

void Collectible::Collect() {
    // After a flight this runs inside that same routine, so the handle is dropped before outside
    // code is called.
    _flight = {};
    ICollecter* collecter = _currentCollecter.Get();
    // A collecter that is gone or inactive by now gets no credit, yet the item still goes back to
    // the pool.
    if (collecter && collecter->Active()) {
        collecter->OnCollect(this);
        GameSounds::Play(GameSound::PickUp);
        Collected.Invoke(*collecter, *this);
    }
    Destroy();
}

void Collectible::Destroy() {
    ObjectPooler::Destroy(&Owner());
}

void Collectible::CreateVisuals(const ih::SceneObject& visualTemplate) {
    if (ih::SceneObject* old = _visuals.Get()) ih::Destroy(old);
    _visuals = ih::Instantiate(visualTemplate, &GetTransform());
}

void Collectible::SetVisuals(ih::SceneObject& visuals) {
    ih::SceneObject* old = _visuals.Get();
    // Passing the present visuals again must not destroy them; they are only re-attached and
    // centred.
    if (old && old != &visuals) ih::Destroy(old);
    ih::Transform& t = visuals.GetTransform();
    t.SetParent(&GetTransform(), false);
    t.SetLocalPositionAndRotation(ih::Vec3(0), ih::Quat(1, 0, 0, 0));
    _visuals = &visuals;
}

void Collectible::StopStackMoveTween() {
    // The member is cleared before the kill, so code run by the tween's completion finds no active
    // tween here and cannot kill it twice.
    ih::TweenHandle tween = MovingToStackTween;
    MovingToStackTween.Reset();
    if (tween.IsActive()) tween.Kill(true);
}

// --- CurrencyCollectible ---------------------------------------------------------------

void CurrencyCollectible::OnEnable() {
    Collectible::OnEnable();
    _bound = false;  // disabling dropped the handler
    if (Currency) Bind();
}

void CurrencyCollectible::SetWorth(PallimorTools::Vault::Currency* currency, float amount) {
    Currency = currency;
    Amount = amount;
    // On an item that is not enabled yet, only the fields are set; OnEnable binds afterwards.
    if (IsActiveAndEnabled()) Bind();
}

void CurrencyCollectible::Bind() {
    // One handler per use: a second one would credit the amount twice.
    if (_bound) return;
    int index;
    if (!Vault::TryGetCurrencyIndex(Currency, index)) {
        ih::Log::Error("Cant find currency linked in vault for " + CurrencyText(Currency));
        return;
    }
    _bound = true;
    // Reads the fields when it runs, so a later SetWorth is what gets credited.
    Collected.Add([this](ICollecter& collecter, Collectible&) {
        if (Account* account = collecter.Account()) account->Gain(Currency, Amount);
    });
}

// --- CollectibleRessource --------------------------------------------------------------

void CollectibleRessource::OnEnable() {
    _interact = false;
    // Only an item without a currency is given one, so a worth set earlier is kept.
    if (auto* item = GetComponent<CurrencyCollectible>(); item && !item->Currency)
        item->SetWorth(_currencyType, 1);
    if (auto* item = GetComponent<Collectible>()) item->HoldVolume(true);
    StartRoutine(EnableInteraction());
}

ih::Routine CollectibleRessource::EnableInteraction() {
    co_await ih::WaitRealSeconds(INTERACT_DELAY);
    if (GetComponent<Collectible>())
        co_await ih::WaitUntil([this] {
            const Collectible* item = GetComponent<Collectible>();
            return !item || !item->MovingToStackTween.IsActive();
        });
    // Opened before the volume is released, so a touch that follows the release finds the pick-up
    // ready.
    _interact = true;
    if (auto* item = GetComponent<Collectible>()) item->HoldVolume(false);
}

void CollectibleRessource::OnTriggerEnter(ih::Collider& other) {
    // With a Collectible on the same object, the touch is left to it; crediting here as well would
    // pay twice.
    if (!_interact || GetComponent<Collectible>()) return;
    ICollecter* collecter = CollecterOf(other);
    if (!collecter) return;
    _interact = false;  // one pick-up, even when two bodies touch it in the same step
    if (Account* account = collecter->Account()) account->Gain(_currencyType, 1);
    ih::HapticFeedback::Play(ih::HapticPreset::LightImpact);
    ih::Destroy(&Owner());
}

}  // namespace PallimorTools::Vault
