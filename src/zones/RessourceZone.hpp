// Resource nodes: a RessourceZone on the node (clouds of angels, a blood pool, a wheat
// field) and a RessourceInteractZone on the trigger volume where the player stands to work
// it. After the player has stood still for `_interactStopTimer`, its harvest animation runs
// with the node's tool; each strike of that animation (Player::GetRessource) calls the
// node's ChangeRessourceStep, which throws pick-ups out of the node. An exhausted node
// stops the harvest and refills after `_resetTimer`.
//
// The node's animation controller has a bool "Harvesting", a trigger "Interact" (a strike)
// and a float "Size" (strikes left over strikes, 1 when full).
#pragma once

#include "core/MinMax.hpp"
#include "economy/Currency.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"
#include "zones/IInteracter.hpp"

class Player;

enum class RessourceType { ANGELHUMAN = 0, ANGELCAT = 1, ANGELFISH = 2, BLOOD = 3, WHEAT = 4 };

// The tool a node asks for; the player shows it in hand while harvesting.
enum class Tools { FORK = 0, AXE = 1, ROD = 2, SYCTHE = 3 };

// What a node yields: its kind and the pick-up it throws.
class RessourceData final : public ih::SettingsAsset {
    IH_CLASS(RessourceData, ih::SettingsAsset)

public:
    ::RessourceType RessourceType = ::RessourceType::ANGELHUMAN;
    ih::Ref<ih::SceneObject> PickupTemplate;

    // The currency its pick-ups credit (from the template's CollectibleRessource), or none.
    PallimorTools::Vault::Currency* PickupCurrency() const;
};

class RessourceZone : public ih::Component {
    IH_CLASS(RessourceZone, ih::Component)

public:
    static constexpr float PICKUP_HEIGHT = 0.5f;  // above the node, where pick-ups land
    static constexpr float JUMP_POWER = 3;
    static constexpr float JUMP_DURATION = 1;
    static const int HARVESTING, INTERACT, SIZE;

private:
    RessourceData* _ressourceData = nullptr;
    ih::Ref<ih::AnimationController> _hitAnimator;
    float _resetTimer = 8;       // seconds until an exhausted node is full again
    int _nbPickupsToCreate = 1;  // per strike
    int _ressourceStep = 3;      // strikes until exhausted
    MinMaxFloat _xPlacementLimit{0.5f, 1.5f};
    MinMaxFloat _zPlacementLimit{0.5f, 1.5f};

public:
    bool EnableToCollect() const { return _enableToCollect; }
    int StepsLeft() const { return _stepBuffer; }
    int RessourceStep() const { return _ressourceStep; }
    const RessourceData* Data() const { return _ressourceData; }

    // One strike: pick-ups, a haptic, one step less; the last step exhausts the node.
    // A strike on an exhausted node does nothing.
    void ChangeRessourceStep();
    // The node's "Harvesting".
    void SetHarvesting(bool value);

    void Start() override;

private:
    void CreatePickup();
    ih::Routine Refill();
    void SetSize(float size);

    int _stepBuffer = 0;
    ih::Ref<ih::Collider> _interactCollider;  // the first volume on the node or below it
    bool _enableToCollect = false;
    bool _warnedNoPickup = false;
};

class RessourceInteractZone : public ih::Component {
    IH_CLASS(RessourceInteractZone, ih::Component)

    float _interactStopTimer = 0.3f;  // standing still this long starts the harvest
    ih::Ref<RessourceZone> _ressourceZone;
    Tools _toolsType = Tools::FORK;

public:
    RessourceZone* Zone() const { return _ressourceZone.Get(); }
    Tools ToolsType() const { return _toolsType; }
    // A harvest is running or about to start.
    bool PlayerIsCollecting() const { return _playerIsCollecting; }
    // The wait is over and the player works the node.
    bool IsHarvesting() const { return _harvesting; }

    void OnTriggerStay(ih::Collider& other) override;
    // Switching the spot off sends the exits, which stop a harvest.
    void OnTriggerExit(ih::Collider& other) override;

private:
    ih::Routine HarvestStart();
    void CancelPendingStart();
    void StopHarvest();
    void TurnTowardNode();

    ih::Ref<Player> _player;
    ih::Ref<PallimorTools::UnlockZone::IInteracter> _currentInteracter;
    bool _playerIsCollecting = false;  // started or pending
    bool _harvesting = false;
    bool _startRotation = false;  // turned toward the node in this harvest
    ih::RoutineHandle _harvestStart;
};

IH_ENUM(RessourceType, ANGELHUMAN, ANGELCAT, ANGELFISH, BLOOD, WHEAT)
IH_ENUM(Tools, FORK, AXE, ROD, SYCTHE)
