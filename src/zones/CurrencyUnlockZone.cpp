/*
 * Takes payment ticks from a standing character and turns a met price into a level-up. The base
 * zone's loops call OnStartInteraction once the trigger delay is over and OnUpdateInteraction on
 * the frames after it; when a tick is due, CollectResources lets the condition data try to pay,
 * and CompleteLevel runs when that reports the price as met. Start has to open the account and
 * load the stored level before CompletePaidLevel can compare the two. These steps share the mover,
 * the account and the tick buffer.
 */
#include "zones/CurrencyUnlockZone.hpp"

#include "economy/Vault.hpp"
#include "persistence/ZoneMaster.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"
#include "services/GameSounds.hpp"

#include <algorithm>

using PallimorTools::UnlockZone::BaseUnlockSample;
using PallimorTools::UnlockZone::CollecterZone;
using PallimorTools::UnlockZone::CurrencyUnlockZone;
using PallimorTools::UnlockZone::SampleUnlockZone;

IH_TYPE(PallimorTools::UnlockZone::CollecterZone) {}

IH_TYPE(PallimorTools::UnlockZone::CurrencyUnlockZone) {
    t.Field("_isAvailable", &CurrencyUnlockZone::_isAvailable);
    t.Field("_isVisible", &CurrencyUnlockZone::_isVisible);
    t.Field("Level", &CurrencyUnlockZone::_level);
    t.Field("Id", &CurrencyUnlockZone::_id);
    t.Field("_unlockConditionsData", &CurrencyUnlockZone::_unlockConditionsData);
    t.Field("_paymentCurve", &CurrencyUnlockZone::_paymentCurve);
    t.Field("_paymentCurveDuration", &CurrencyUnlockZone::_paymentCurveDuration);
    t.Field("_stackPercent", &CurrencyUnlockZone::_stackPercent);
}

IH_TYPE(PallimorTools::UnlockZone::SampleUnlockZone) {}

IH_TYPE(PallimorTools::UnlockZone::BaseUnlockSample) {
    // Id() returns this field instead of the base's _id, so it names the account that Start opens.
    t.Field("_Id", &BaseUnlockSample::_Id);
    t.Field("_objToUnlock", &BaseUnlockSample::_objToUnlock);
}

namespace PallimorTools::UnlockZone {

using Vault::ICollecter;

// --- collecter zone ----------------------------------------------------------------------------

bool CollecterZone::IsInteracterValid(ih::Collider& other, IInteracter*& interacter) {
    interacter = nullptr;
    auto* candidate = other.Owner().GetComponent<IInteracter>();
    // The cast asks whether the same component is also a collecter; if not, the body is refused
    // and the output stays null.
    if (!candidate || !dynamic_cast<ICollecter*>(candidate)) return false;
    interacter = candidate;
    return true;
}

// --- switches -------------------------------------------------------------------------------

void CurrencyUnlockZone::SetIsAvailable(bool available) {
    // Set first, because SetZoneEnabled calls UpdateCollider, which reads it. Listeners run last,
    // when the volume is switched and the interacters are out.
    _isAvailable = available;
    SetZoneEnabled(available);
    AvailableEvent.Invoke(available);
}

void CurrencyUnlockZone::SetIsVisible(bool visible) {
    _isVisible = visible;
    VisibleEvent.Invoke(visible);
}

void CurrencyUnlockZone::ShowVisualZone(bool value) {
    SetIsVisible(value);
    SetIsAvailable(value);
}

void CurrencyUnlockZone::SetSave(const ZoneMaster::ZoneSaveData& data) {
    _isAvailable = data.IsAvailable;
    _level = data.Level;
    // A hand-edited or damaged file may hold any number: a level below 0 is 0, one past a
    // finite price table is the table's end (the zone fully upgraded).
    int level = std::max(0, data.Level);
    // With a table of 3 levels a saved 7 becomes 3 and a saved -2 becomes 0. Without a table by
    // levels only the lower bound applies.
    auto* conditions = dynamic_cast<UnlockConditionsByPriceData*>(_unlockConditionsData);
    if (conditions && conditions->ConditionsFlow() == ConditionsFlowType::ByLevels)
        level = std::min(level, conditions->GetConditionsLenght());
    if (level != data.Level) {
        ih::Log::Warning("Zone " + Id() + ": saved level " + std::to_string(data.Level) +
                         " is out of range, level " + std::to_string(level) + " is used");
        // Corrected before the save, so the record written back holds the level in range.
        _level = level;
        ZoneMaster::SaveZoneData(*this);
    }
    SaveLoaded.Invoke();
}

bool CurrencyUnlockZone::UpdateCollider() {
    const bool on = IsZoneEnabled() && _isAvailable;
    if (ih::Collider* c = Collider()) c->SetEnabled(on);
    return on;
}

bool CurrencyUnlockZone::IsInteracterValid(ih::Collider& other, IInteracter*& interacter) {
    // Stay events come through here too, which is how the mover is found again after
    // RestartInteraction has cleared it.
    const bool valid = CollecterZone::IsInteracterValid(other, interacter);
    // Only characters name the mover: a pick-up or a prop lying in the zone would
    // otherwise clear it at every physics step and stop the payments.
    if (valid) _playerController = other.Owner().GetComponent<IMover>();
    return valid;
}

ICollecter* CurrencyUnlockZone::CollecterOf(IInteracter& interacter) const {
    return dynamic_cast<ICollecter*>(&interacter);
}

// --- start ----------------------------------------------------------------------------------

void CurrencyUnlockZone::Start() {
    _account = Vault::Vault::OpenAccount(Id());
    SetTriggerDelay(DELAY_DURATION_OVERRIDE);
    ZoneMaster::UpdateZone(*this);
    // A level completed here reaches the subclass's OnUpgradeZone before the rest of the
    // subclass's own Start has run.
    CompletePaidLevel();
}

void CurrencyUnlockZone::CompletePaidLevel() {
    auto* conditions = dynamic_cast<UnlockConditionsByPriceData*>(_unlockConditionsData);
    if (!conditions || !_account || !CanTakePayment()) return;
    const UnlockPriceConditionArgs args(nullptr, this, _stackPercent);
    if (conditions->CheckCurrentCondition(args) != EReturnCondition::True) return;
    // A free level is never completed by a payment, so it is not completed here either.
    float total = 0;
    for (size_t i = 0; i < conditions->GetPriceCount(*this); ++i)
        total += conditions->GetAmount(*this, i);
    // Two prices of 0 add up to 0 and leave the level alone. The negated test also stops on a sum
    // that is not a number.
    if (!(total > 0)) return;
    ih::Log::Warning("[Save] Zone " + Id() + " already holds the price of level " +
                     std::to_string(_level) + ": the level is completed");
    CompleteLevel(nullptr);
}

void CurrencyUnlockZone::CompleteLevel(ICollecter* collecter) {
    ih::Log::Info("Upgrade Success");
    // The account is emptied and the level raised before either save is written, so both are
    // written from the new state.
    if (_account) _account->Empty();
    ++_level;
    ZoneMaster::SaveZoneData(*this);
    Vault::Vault::Save(true);
    // Restarted before the subclass reacts: when BaseUnlockSample then switches the zone off, that
    // also removes the wait started here.
    RestartInteraction();
    OnUpgradeZone(_level, collecter);
    UpgradeSuccess.Invoke(_level, collecter);
}

// --- the interaction ----------------------------------------------------------------------

bool CurrencyUnlockZone::CanTakePayment() const {
    return Owner().ActiveInHierarchy() && _isAvailable && IsZoneEnabled();
}

void CurrencyUnlockZone::OnStartInteraction(IInteracter&) {
    if (!CanTakePayment()) return;
    IMover* mover = _playerController.Get();
    if (!mover || mover->IsMoving()) return;
    // The first tick comes at once.
    _paiementValue = _paymentCurve.Evaluate(0);
    _paiementTimerBuffer = _paiementValue;
}

void CurrencyUnlockZone::OnUpdateInteraction(IInteracter& interacter, float timer) {
    if (!CanTakePayment()) {
        // This empties the list, so the loop that made this call finds its entry gone and ends.
        RemoveAllInteracters();
        return;
    }
    // Restarted after a level-up: this loop runs on until the new wait ends, but the next
    // level is paid from the new start, after the fresh delay.
    if (IsWaiting(interacter)) return;
    IMover* mover = _playerController.Get();
    if (!mover || mover->IsMoving()) return;
    // The timer counts from the start of the interaction and goes on while the character walks
    // about inside. With a duration of 10, a timer of 5 reads the curve at 0.5; a duration of 0
    // counts as 1 to avoid dividing by zero.
    const float duration = _paymentCurveDuration != 0 ? _paymentCurveDuration : 1.0f;
    const float interval = _paymentCurve.Evaluate(timer / duration);
    _paiementValue = interval;
    // With an interval of 0.5 and frames of 0.125 seconds, a payment leaves the buffer at 0.125.
    // Three more frames bring it to 0.5, and the frame after them pays again.
    if (interval <= _paiementTimerBuffer) {
        // Not paid: retried next frame, the buffer kept as it is.
        if (!CollectResources(CollecterOf(interacter))) return;
        _paiementTimerBuffer = 0;
    }
    _paiementTimerBuffer += ih::Time::DeltaTime();
}

void CurrencyUnlockZone::OnStopInteraction(IInteracter&) {
    // OnUpdateInteraction pays nothing without a mover, so payment waits until a valid body names
    // one again.
    _playerController.Reset();
}

bool CurrencyUnlockZone::CollectResources(ICollecter* collecter) {
    auto* conditions = dynamic_cast<UnlockConditionsByPriceData*>(_unlockConditionsData);
    if (!conditions || !collecter) return false;
    const UnlockPriceConditionArgs args(collecter, this, _stackPercent);
    switch (conditions->TryExecute(args)) {
        case EReturnCondition::False:
            return false;
        case EReturnCondition::True:
            GameSounds::Play(GameSound::Payment_Tick);
            return true;
        // The price is met. The result is false, as for a failed tick, so the caller leaves the
        // buffer alone.
        case EReturnCondition::Ended:
            break;
    }
    GameSounds::Play(GameSound::Level_Up);
    CompleteLevel(collecter);
    return false;
}

// --- the generic unlock sample ------------------------------------------------------------

void BaseUnlockSample::Awake() {
    CurrencyUnlockZone::Awake();
    // Hidden first; Start shows it again if the stored level says it was paid for.
    if (ih::SceneObject* o = _objToUnlock.Get()) o->SetActive(false);
}

void BaseUnlockSample::Start() {
    CurrencyUnlockZone::Start();
    // If the base Start has just completed a paid level, OnUpgradeZone has already unlocked the
    // object and this call changes nothing.
    if (Level() > 0) Unlock();
}

void BaseUnlockSample::OnUpgradeZone(int, ICollecter*) {
    Unlock();
}

void BaseUnlockSample::Unlock() {
    if (_isUnlock) return;
    _isUnlock = true;
    SetIsVisible(false);
    SetIsAvailable(false);
    if (ih::SceneObject* o = _objToUnlock.Get()) o->SetActive(true);
}

}  // namespace PallimorTools::UnlockZone
