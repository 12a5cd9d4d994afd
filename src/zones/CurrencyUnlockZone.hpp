// Unlock zones: spots where a standing character pays currency, tick by tick, until the
// price of the zone's level is met; the zone then levels up.
//
// The zone's vault account (id = the zone's Id) holds what has been paid toward the
// current level, so a partial payment survives leaving and restarting (vault.save). Ticks
// come while the character stands still: the interval is `_paymentCurve` read at the
// standing time over `_paymentCurveDuration`, the first one at once. A level-up logs
// "Upgrade Success", empties the zone's account, stores the new level in SaveZone.save,
// writes vault.save, restarts the interaction (a fresh trigger delay) and raises
// UpgradeSuccess. Level and availability come from SaveZone.save when the zone starts.
#pragma once

#include "economy/ICollecter.hpp"
#include "persistence/IUnlockZone.hpp"
#include "platform/math/Curve.hpp"
#include "zones/InteractiveTriggerZone.hpp"
#include "zones/UnlockConditions.hpp"

#include <string>

namespace PallimorTools::UnlockZone {

// A zone whose interacters are also collecters (they carry an account).
class CollecterZone : public InteractiveTriggerZone {
    IH_CLASS(CollecterZone, InteractiveTriggerZone)

public:
    ih::Event<bool> AvailableEvent;
    ih::Event<bool> VisibleEvent;

    // The body's IInteracter, when it is an ICollecter too.
    bool IsInteracterValid(ih::Collider& other, IInteracter*& interacter) override;

protected:
    void OnStartInteraction(IInteracter&) override {}
    void OnUpdateInteraction(IInteracter&, float) override {}
    void OnStopInteraction(IInteracter&) override {}
};

class CurrencyUnlockZone : public CollecterZone, public IUnlockZone {
    IH_CLASS(CurrencyUnlockZone, CollecterZone)

public:
    static constexpr float DELAY_DURATION_OVERRIDE = 0.15f;  // every unlock zone's trigger delay

    ih::Event<> SaveLoaded;
    // After each payment: the currency and what is still missing of it.
    ih::Event<const Vault::Currency*, float> CharacterPaid;
    // After a level-up: the new level and the collecter that paid.
    ih::Event<int, Vault::ICollecter*> UpgradeSuccess;

    // --- IUnlockZone ---
    std::string Id() const override { return _id; }
    virtual void SetId(std::string id) { _id = std::move(id); }
    bool IsAvailable() const override { return _isAvailable; }
    // Also switches the zone (volume, interacters, routines), then AvailableEvent.
    void SetIsAvailable(bool available) override;
    int Level() const override { return _level; }
    // Availability and level from the record (fields only), then SaveLoaded.
    void SetSave(const ZoneMaster::ZoneSaveData& data) override;

    bool IsVisible() const { return _isVisible; }
    void SetIsVisible(bool visible);  // then VisibleEvent
    // Visible and available together (visibility first).
    virtual void ShowVisualZone(bool value);

    // The zone's account; none before the zone starts.
    Vault::Account* Account() const { return _account; }
    UnlockConditionsData* GetConditionsData() const { return _unlockConditionsData; }
    UnlockConditionsData* UnlockConditions() const { return _unlockConditionsData; }
    float PaymentInterval() const { return _paiementValue; }      // the last tick interval
    float PaymentBuffer() const { return _paiementTimerBuffer; }  // time since the last tick
    Vault::ICollecter* CollecterOf(IInteracter& interacter) const;
    // The mover of the last valid body; none after the interaction stopped.
    IMover* Mover() const { return _playerController.Get(); }

    // The volume is on when the zone is switched on and available.
    bool UpdateCollider() override;
    // The collecter check; a valid body's mover (or none) is remembered.
    bool IsInteracterValid(ih::Collider& other, IInteracter*& interacter) override;

    // The start step: account, trigger delay, stored state.
    void Start() override;

    // One payment tick; false when nothing was paid or the level was completed.
    virtual bool CollectResources(Vault::ICollecter* collecter);

private:
    // Authored.
    bool _isAvailable = true;
    bool _isVisible = true;
    int _level = 0;
    std::string _id;
    UnlockConditionsData* _unlockConditionsData = nullptr;
    ih::AnimationCurve _paymentCurve;
    float _paymentCurveDuration = 10;
    float _stackPercent = 100;

protected:
    // A level was completed; subclasses lay themselves out for `level`.
    virtual void OnUpgradeZone(int /*level*/, Vault::ICollecter* /*collecter*/) {}

    void OnStartInteraction(IInteracter& interacter) override;
    void OnUpdateInteraction(IInteracter& interacter, float timer) override;
    void OnStopInteraction(IInteracter& interacter) override;

    bool CanTakePayment() const;

    Vault::Account* _account = nullptr;
    float _paiementValue = 0;
    float _paiementTimerBuffer = 0;
    ih::Ref<IMover> _playerController;
};

// An unlock zone with no behaviour of its own.
class SampleUnlockZone final : public CurrencyUnlockZone {
    IH_CLASS(SampleUnlockZone, CurrencyUnlockZone)
};

// Unlocks an object for good: paid once (a stored level above 0), the zone hides and
// turns itself off and `_objToUnlock` appears.
class BaseUnlockSample : public CurrencyUnlockZone {
    IH_CLASS(BaseUnlockSample, CurrencyUnlockZone)

    std::string _Id;
    ih::Ref<ih::SceneObject> _objToUnlock;

public:
    std::string Id() const override { return _Id; }
    void SetId(std::string id) override { _Id = std::move(id); }
    bool IsUnlock() const { return _isUnlock; }

    void Awake() override;
    void Start() override;

protected:
    void OnUpgradeZone(int level, Vault::ICollecter* collecter) override;
    void Unlock();

private:
    bool _isUnlock = false;
};

}  // namespace PallimorTools::UnlockZone
