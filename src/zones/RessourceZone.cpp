/*
 * Lets a player who stands still on a spot work a resource node. While the player stays in the
 * spot's volume, each trigger step decides whether to start the short wait before a harvest or to
 * stop a running one. The harvest registers the node with the player, whose strikes then use up
 * the node's steps and throw pick-ups. The node never calls the spot: when empty it clears its
 * collectable flag, which the spot reads on its next trigger step, and a timed refill sets it
 * again.
 */
#include "zones/RessourceZone.hpp"

#include "core/ObjectPooler.hpp"
#include "economy/Collectible.hpp"
#include "economy/Price.hpp"
#include "persistence/SaveMaster.hpp"
#include "platform/app/Application.hpp"
#include "platform/haptics/Haptics.hpp"
#include "platform/log/Log.hpp"
#include "platform/math/Easing.hpp"
#include "platform/math/Random.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/tween/Tween.hpp"
#include "player/Player.hpp"

#include <cmath>

using PallimorTools::Core::DesignPatterns::ObjectPooler;
using PallimorTools::UnlockZone::IInteracter;
using PallimorTools::UnlockZone::IMover;
using PallimorTools::Vault::Collectible;
using PallimorTools::Vault::CollectibleRessource;
using PallimorTools::Vault::Currency;

IH_TYPE(RessourceData) {
    t.Field("RessourceType", &RessourceData::RessourceType);
    t.Field("PickupTemplate", &RessourceData::PickupTemplate);
}

IH_TYPE(RessourceZone) {
    t.Field("_ressourceData", &RessourceZone::_ressourceData);
    t.Field("_hitAnimator", &RessourceZone::_hitAnimator);
    t.Field("_resetTimer", &RessourceZone::_resetTimer);
    t.Field("_nbPickupsToCreate", &RessourceZone::_nbPickupsToCreate);
    t.Field("_ressourceStep", &RessourceZone::_ressourceStep);
    t.Field("_xPlacementLimit", &RessourceZone::_xPlacementLimit);
    t.Field("_zPlacementLimit", &RessourceZone::_zPlacementLimit);
}

IH_TYPE(RessourceInteractZone) {
    t.Field("_interactStopTimer", &RessourceInteractZone::_interactStopTimer);
    t.Field("_ressourceZone", &RessourceInteractZone::_ressourceZone);
    t.Field("_toolsType", &RessourceInteractZone::_toolsType);
}

// Hashed once at static initialization, so the animator calls below pass an integer instead of a
// string.
const int RessourceZone::HARVESTING = ih::AnimationController::StringToHash("Harvesting");
const int RessourceZone::INTERACT = ih::AnimationController::StringToHash("Interact");
const int RessourceZone::SIZE = ih::AnimationController::StringToHash("Size");

namespace {
// Tutorial steps that exhausting a node completes.
bool IsHarvestStep(int step) {
    return step == 0 || step == 1 || step == 3 || step == 7;
}

// Drawn separately for x and z, so pick-ups scatter over all four quadrants around the node.
float RandomSign() {
    return ih::Random::Range(0, 2) == 0 ? -1.0f : 1.0f;
}
}  // namespace

// Reads the template itself, without spawning a pick-up. The result is null when there is no
// template or it carries no CollectibleRessource.
Currency* RessourceData::PickupCurrency() const {
    const ih::SceneObject* pickup = PickupTemplate.Get();
    const auto* ressource = pickup ? pickup->GetComponent<CollectibleRessource>() : nullptr;
    return ressource ? ressource->CurrencyType() : nullptr;
}

// --- RessourceZone ---------------------------------------------------------------------

void RessourceZone::Start() {
    // Until this has run the step count is 0 and the flag is false, so strikes are refused.
    _stepBuffer = _ressourceStep;
    _interactCollider = GetComponentInChildren<ih::Collider>(true);
    _enableToCollect = true;
}

void RessourceZone::SetHarvesting(bool value) {
    if (ih::AnimationController* anim = _hitAnimator.Get()) anim->SetBool(HARVESTING, value);
}

void RessourceZone::SetSize(float size) {
    if (ih::AnimationController* anim = _hitAnimator.Get()) anim->SetFloat(SIZE, size);
}

void RessourceZone::ChangeRessourceStep() {
    // The clip may strike once more before the spot notices the node is empty.
    if (!_enableToCollect || _stepBuffer <= 0) return;
    // All pick-ups of a strike are thrown before the step is counted, so the last strike yields as
    // much as the others.
    for (int i = 0; i < _nbPickupsToCreate; ++i)
        CreatePickup();
    ih::HapticFeedback::Play(ih::HapticPreset::LightImpact);
    _stepBuffer -= 1;
    if (ih::AnimationController* anim = _hitAnimator.Get()) anim->SetTrigger(INTERACT);
    // With 3 strikes the size goes 2/3, 1/3, 0. The casts avoid integer division, which would give
    // 0 after the first strike.
    SetSize(_ressourceStep > 0 ? float(_stepBuffer) / float(_ressourceStep) : 0);
    if (_stepBuffer > 0) return;
    // From here the guard at the top rejects strikes until Refill ends, so only one refill runs
    // per exhaustion.
    _enableToCollect = false;
    ih::Log::Info("[Ressource] " + Owner().Name() + " is empty; it refills in " +
                  PallimorTools::Vault::AmountText(_resetTimer) + " s");
    // The tutorial moves on when a node is emptied, not at each strike, and only if a save exists
    // and is at a harvest step.
    if (PlayerSave* save = SaveMaster::PlayerSave(); save && IsHarvestStep(save->Ftue.TutoStep))
        save->Ftue.StepCompleted();
    StartRoutine(Refill());
}

void RessourceZone::CreatePickup() {
    ih::SceneObject* prefab = _ressourceData ? _ressourceData->PickupTemplate.Get() : nullptr;
    if (!prefab) {
        // Strikes repeat, so the flag limits the warning to one per node.
        if (!_warnedNoPickup)
            ih::Log::Warning("[Ressource] " + Owner().Name() + " has no pick-up template");
        _warnedNoPickup = true;
        return;
    }
    const ih::Vec3 node = GetTransform().Position();
    ih::SceneObject* pickup =
        ObjectPooler::InstantiateObject(*prefab, node, ih::Quat(1, 0, 0, 0), nullptr);
    // Without an instance nothing is thrown, but the strike still costs the node a step.
    if (!pickup) return;
    const float dx = RandomSign() * _xPlacementLimit.value();
    const float dz = RandomSign() * _zPlacementLimit.value();
    const ih::Vec3 to{node.x + dx, node.y + PICKUP_HEIGHT, node.z + dz};
    ih::TweenHandle jump =
        ih::Tweens::Jump(pickup->GetTransform(), to, JUMP_POWER, 1, JUMP_DURATION)
            .SetEase(ih::Ease::OutSine)
            .OnComplete(
                [item = ih::Ref<ih::SceneObject>(pickup), self = ih::Ref<RessourceZone>(this)] {
                    // The tween ends a second later, when the pick-up or the node may be gone, or
                    // the pick-up already collected and inactive. Only one still lying there
                    // becomes a child of the node.
                    if (item && self && item->ActiveSelf())
                        item->GetTransform().SetParent(&self->GetTransform(), true);
                });
    // A pick-up given back to the pool mid-throw lands at once instead of flying on.
    if (auto* item = pickup->GetComponent<Collectible>()) item->MovingToStackTween = jump;
}

// Nothing suspends after the wait, so the flag and the step count are restored together. A player
// still standing on the spot starts a new harvest without leaving it first.
ih::Routine RessourceZone::Refill() {
    co_await ih::WaitSeconds(_resetTimer);
    _enableToCollect = true;
    _stepBuffer = _ressourceStep;
    if (ih::Collider* volume = _interactCollider.Get()) volume->SetEnabled(true);
    SetSize(1);
}

// --- RessourceInteractZone -------------------------------------------------------------

void RessourceInteractZone::OnTriggerStay(ih::Collider& other) {
    Player* player = other.Owner().GetComponent<Player>();
    if (!player) return;
    // Kept for the code that runs outside this call: the routine after its wait, and StopHarvest
    // when the player leaves.
    _player = player;
    IMover* mover = player;
    RessourceZone* zone = _ressourceZone.Get();
    const bool collectable = zone && zone->EnableToCollect();
    if (_playerIsCollecting && mover->IsMoving()) {
        // The pending start goes first; otherwise its routine could resume after the stop and
        // begin a harvest anyway.
        CancelPendingStart();
        StopHarvest();
    } else if ((_playerIsCollecting && !collectable) || !player->CanHarvest()) {
        CancelPendingStart();
        StopHarvest();
    }
    // Each reason to stop above also fails this test, so a harvest stopped in this step cannot
    // restart in the same one.
    if (!mover->IsMoving() && !_playerIsCollecting && collectable && player->CanHarvest())
        _harvestStart = StartRoutine(HarvestStart());
}

void RessourceInteractZone::OnTriggerExit(ih::Collider& other) {
    if (!other.Owner().GetComponent<Player>()) return;
    CancelPendingStart();
    StopHarvest();
}

ih::Routine RessourceInteractZone::HarvestStart() {
    // Set before the wait, so the trigger steps that follow see a harvest under way and do not
    // start a second routine.
    _playerIsCollecting = true;
    co_await ih::WaitSeconds(_interactStopTimer);
    // The wait is over, so there is no longer a pending start to cancel; from here StopHarvest
    // ends the harvest.
    _harvestStart = {};
    Player* player = _player.Get();
    RessourceZone* zone = _ressourceZone.Get();
    if (!player || !zone) {
        // Clearing the flag lets a later trigger step try again.
        _playerIsCollecting = false;
        co_return;
    }
    _currentInteracter = ih::Ref<IInteracter>(static_cast<IInteracter*>(player));
    // Directs the player's strikes to this node; done before the animation that delivers them
    // starts.
    player->SetCurrentCollecter(zone);
    player->SetHarvestAnimation(_toolsType, true);
    zone->SetHarvesting(true);
    _harvesting = true;
    TurnTowardNode();
}

void RessourceInteractZone::CancelPendingStart() {
    if (_harvestStart.IsRunning()) StopRoutine(_harvestStart);
    _harvestStart = {};
}

// Can be called at any time, even with no harvest: the flags are reset, but the player and the
// node are left alone.
void RessourceInteractZone::StopHarvest() {
    // Read before the reset below. It is also true during the wait, so cancelling a pending start
    // takes the same path.
    const bool wasCollecting = _playerIsCollecting;
    _playerIsCollecting = false;
    _harvesting = false;
    _startRotation = false;
    RessourceZone* zone = _ressourceZone.Get();
    // Only a harvest of this spot touches the player: another spot may be the one working.
    if (Player* player = _player.Get(); player && wasCollecting) {
        player->SetHarvestAnimation(_toolsType, false);
        // Another node may have registered itself since, and its registration must stay.
        if (player->CurrentZone() == zone) player->SetCurrentCollecter(nullptr);
    }
    if (zone && wasCollecting) zone->SetHarvesting(false);
}

void RessourceInteractZone::TurnTowardNode() {
    Player* player = _player.Get();
    RessourceZone* zone = _ressourceZone.Get();
    // Turns once per harvest; StopHarvest clears the flag for the next one.
    if (_startRotation || !player || !zone || player->IsMoving()) return;
    auto* orientation = player->GetComponent<OrientationController>();
    if (!orientation) return;
    // The yaw on the ground plane: the node may sit higher or lower than the feet.
    ih::Vec3 d = zone->GetTransform().Position() - player->GetTransform().Position();
    d.y = 0;
    // Normalizing a zero-length vector would give NaN when the player stands exactly at the node's
    // centre.
    if (glm::length(d) < 1e-4f) return;
    const ih::Vec3 forward = ih::math::Forward();
    const float cosine = glm::dot(glm::normalize(d), forward);
    // Rounding can push the cosine slightly past 1, where acos returns NaN.
    const float angle = glm::degrees(std::acos(std::clamp(cosine, -1.0f, 1.0f)));
    // acos only gives 0 to 180 degrees, so the sign of the cross product picks the side: a node 90
    // degrees off on the negative side gives 360 - 90 = 270.
    const float yaw = glm::cross(forward, d).y < 0 ? 360.0f - angle : angle;
    orientation->SetOrientation(ih::math::EulerDegrees(ih::Vec3(0, yaw, 0)));
    _startRotation = true;
}

// --- --state-out "zones": every node by name ------------------------------------------

namespace {
// Returns null without a running engine or without nodes. Entries are keyed by object name, so of
// several nodes sharing a name the last one visited remains.
ih::Json NodesReport() {
    if (!ih::Engine::TryCurrent()) return nullptr;
    const std::vector<RessourceInteractZone*> spots =
        ih::FindObjectsOfType<RessourceInteractZone>();
    ih::Json out = ih::Json::object();
    for (RessourceZone* zone : ih::FindObjectsOfType<RessourceZone>()) {
        const RessourceInteractZone* spot = nullptr;
        for (const RessourceInteractZone* s : spots)
            if (s->Zone() == zone) spot = s;
        // The spot's position is preferred, since that is where the player has to stand; a node
        // without a spot reports its own.
        const ih::Vec3 p = (spot ? spot->GetTransform() : zone->GetTransform()).Position();
        const Currency* currency = zone->Data() ? zone->Data()->PickupCurrency() : nullptr;
        ih::Json node = ih::Json::object();
        node["strikesLeft"] = zone->StepsLeft();
        node["collectable"] = zone->EnableToCollect();
        node["position"] = ih::Json::array({p.x, p.y, p.z});
        node["currency"] = currency ? ih::Json(currency->Name()) : ih::Json(nullptr);
        node["tool"] =
            spot ? ih::Json(std::string(ih::EnumName(spot->ToolsType()))) : ih::Json(nullptr);
        out[zone->Owner().Name()] = std::move(node);
    }
    return out.empty() ? ih::Json(nullptr) : out;
}
}  // namespace

IH_STATE_REPORT(81, "zones", NodesReport)
