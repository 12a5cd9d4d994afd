// Collectibles: items lying in the world that fly to a character touching them and are
// credited to it on arrival.
//
// A character implements ICollecter. A Collectible's sphere trigger volume notices a body
// whose object carries one; the item then flies to it (Lerp: straight in; Bump: first a
// hop away and up, then in; Instant: no flight) and, on arrival, the collecter's OnCollect
// runs, then the item's Collected event, then the item goes back to the object pool. At
// most MAX_COLLECTIBLE_ANIMATION_COUNT flights run at once; touches beyond that are
// collected at once. The flight counter and the shared generator behind the bump are
// per engine.
//
// CurrencyCollectible credits its Amount of a vault currency to the collecter's account;
// CollectibleRessource (a thrown harvest pick-up, not pooled) credits one unit on touch.
#pragma once

#include "economy/Account.hpp"
#include "economy/Currency.hpp"
#include "economy/ICollecter.hpp"
#include "platform/event/Event.hpp"
#include "platform/math/Curve.hpp"
#include "platform/math/Random.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/tween/Tween.hpp"

#include <vector>

namespace ih {
class SphereCollider;
}

namespace PallimorTools::Vault {

class Collectible : public ih::Component {
    IH_CLASS(Collectible, ih::Component)

public:
    enum class Mode { Instant = 0, Lerp = 1, Bump = 2 };

    static constexpr float SCALE_DOWN = 0.35f;  // final scale of a flight, every axis
    static constexpr int MAX_COLLECTIBLE_ANIMATION_COUNT = 25;
    static constexpr ih::Vec3 RANDOM_EULER_RANGE{360, 360, 360};
    static constexpr uint32_t RANDOM_SEED = 270369;

    Mode CollectMode = Mode::Instant;

private:
    float _radius = 3;                      // of the sphere trigger volume
    float _trajectoryDuration = 0.8f;       // of the flight to the collecter
    float _animPercentageThreshold = 0.9f;  // the flight ends once the eased progress passes it
    ih::AnimationCurve _lerpCurve;          // replaced on creation by the ease-in-out curve
    bool _addScaleDown = true;
    ih::Vec3 _bumpLocalOffset{0, 0.5f, 1};  // sideways, upward and away
    float _bumpDuration = 0.5f;
    bool _addRotationForBump = true;
    ih::Ref<ih::SceneObject> _visuals;      // child holding the item's look
    ih::Ref<ih::SphereCollider> _collider;  // the trigger volume; found or added

public:
    // The tween moving the item within a stack; disabling the item completes it.
    ih::TweenHandle MovingToStackTween;

    // (collecter, item) after the collecter's OnCollect. Emptied when the item is disabled.
    ih::Event<ICollecter&, Collectible&> Collected;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnTriggerEnter(ih::Collider& other) override;
    void OnTriggerStay(ih::Collider& other) override;
    void OnTriggerExit(ih::Collider& other) override;

    // The trigger volume (this object's sphere, or one added), a trigger of `_radius`.
    ih::SphereCollider& Collider();
    virtual void Initialize();
    // Credits the current collecter when it is active, then Destroy().
    virtual void Collect();
    // Back to the object pool.
    virtual void Destroy();

    // A held item keeps its volume off whatever enables it (a pick-up still in the air);
    // letting go opens it, so a collecter already standing there touches it then.
    void HoldVolume(bool hold);
    bool IsHeld() const { return _held; }

    void CreateVisuals(const ih::SceneObject& visualTemplate);
    void SetVisuals(ih::SceneObject& visuals);
    void StopStackMoveTween();

    ICollecter* CurrentCollecter() const { return _currentCollecter.Get(); }
    bool IsFlying() const { return _flight.IsRunning(); }
    // Flights running in the current engine.
    static int ActiveAnimationCount();
    // The generator shared by every collectible of the current engine.
    static ih::XorShift32& SharedRandom();

protected:
    void TryMoveToCurrentCollecter();

private:
    ih::Routine Flight();
    // Turns the trigger volume off without the exits it sends clearing the collecter.
    void DisableVolume();

    ih::Ref<ICollecter> _currentCollecter;
    std::vector<ih::Ref<ICollecter>> collecters;  // inactive collecters touching, oldest first
    ih::RoutineHandle _flight;
    bool _disablingVolume = false;
    bool _held = false;

    // Flight state.
    ih::Ref<ICollecter> _target;
    ih::Vec3 _startPosition{0};
    ih::Vec3 _startScale{1};
    ih::Vec3 _startEuler{0};
    ih::Vec3 _bumpPoint{0};
    ih::Vec3 _bumpRotation{0};
    float _progress = 0;
};

// An item worth `Amount` of a vault currency (made by Vault::CreateCurrencyCollectible).
class CurrencyCollectible : public Collectible {
    IH_CLASS(CurrencyCollectible, Collectible)

public:
    PallimorTools::Vault::Currency* Currency = nullptr;
    float Amount = 0;

    // Subscribes the crediting of the collecter's account (a currency the vault does not
    // know: an error). Without a currency yet, SetWorth does it.
    void OnEnable() override;
    // What the item is worth; the vault sets it after taking the item from the pool.
    void SetWorth(PallimorTools::Vault::Currency* currency, float amount);

private:
    void Bind();
    bool _bound = false;
};

// A harvest pick-up worth one unit; it can be picked up one real second after it appears.
// With a Collectible beside it (a pick-up that flies to the collecter), it holds that
// item's volume until the second has passed and the item's throw (MovingToStackTween) has
// landed, gives it the worth of one unit when it has none, and leaves the touch to it.
class CollectibleRessource final : public ih::Component {
    IH_CLASS(CollectibleRessource, ih::Component)

public:
    static constexpr float INTERACT_DELAY = 1.0f;  // real seconds

private:
    PallimorTools::Vault::Currency* _currencyType = nullptr;
    bool _interact = false;

public:
    PallimorTools::Vault::Currency* CurrencyType() const { return _currencyType; }
    bool Interact() const { return _interact; }

    // Every use (pooled ones come back): closed again for one real second.
    void OnEnable() override;
    void OnTriggerEnter(ih::Collider& other) override;

private:
    ih::Routine EnableInteraction();
};

}  // namespace PallimorTools::Vault

IH_ENUM(PallimorTools::Vault::Collectible::Mode, Instant, Lerp, Bump)
