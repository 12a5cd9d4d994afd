// The player character: its vault account and back stack, its stats from the upgrade
// service, the tool in its hand while harvesting, and the protective bubble that lasts
// CurrentBubbleTimer seconds outside every hell zone before the devil turns weak.
//
// On the character's object: Player, the character controller with its state manager,
// SimpleMovementState and SimpleMover, an OrientationController, the model's animation
// controller (bools "Weak", "HarvestingFork" …; floats "HarvestingForkSpeed" …), a
// VaultVisualStack on its back and a VaultDrawer over its head.
#pragma once

#include "economy/ICollecter.hpp"
#include "economy/VaultDrawer.hpp"
#include "economy/VaultStack.hpp"
#include "input/TouchManager.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/fx/ParticleSystem.hpp"
#include "platform/tween/Tween.hpp"
#include "player/CharacterMovement.hpp"
#include "player/PlayerDataManager.hpp"
#include "zones/IInteracter.hpp"
#include "zones/RessourceZone.hpp"

#include <optional>
#include <vector>

struct ToolsData {
    IH_RECORD(ToolsData)

public:  // a plain record: the player reads its authored fields
    Tools _type = Tools::FORK;
    ih::Ref<ih::SceneObject> _toolsPrefab;  // the tool in the character's hand
    std::string _harvestingAnim;            // the clip's state name; not used by the logic
};

// Turns the model: toward a workbench when a zone asks, back to the walking direction.
class OrientationController : public ih::Component {
    IH_CLASS(OrientationController, ih::Component)

public:
    static constexpr float ROTATION_DURATION = 0.15f;

private:
    ih::Ref<ih::Transform> _rotator;  // the model

public:
    void SetOrientation(const ih::Quat& rotation);
    // Back to no local rotation when the model is turned by more than a degree.
    void DisableRotation();

private:
    ih::TweenHandle _rotationTween;
};

class Player : public ih::Component,
               public PallimorTools::Vault::ICollecter,
               public PallimorTools::UnlockZone::IInteracter,
               public PallimorTools::UnlockZone::IMover {
    IH_CLASS(Player, ih::Component)

public:
    using Currency = PallimorTools::Vault::Currency;
    using SimpleMover = PallimorTools::CharacterController::Scripts::Runtime::SimpleMover;
    using SimpleMovementState =
        PallimorTools::CharacterController::Scripts::Runtime::States::SimpleMovementState;
    using SimpleCharacterController = PallimorTools::CharacterController::Scripts::Runtime::
        Controllers::SimpleCharacterController;

    static constexpr float WEAK_SPEED_DIVIDER = 1.5f;
    static constexpr float GAIN_MONEY_AMOUNT = 150;
    static constexpr float COLLECT_HEIGHT = 1.5f;  // Position(null) above the character
    static constexpr const char* MONEY_ICON = "Money";

    std::string ID = "Player";

private:
    ih::Ref<PallimorTools::Vault::VaultDrawer> _draw;
    ih::Ref<ih::AnimationController> _anim;
    std::vector<ToolsData> _toolsData;
    ih::Ref<PallimorTools::VirtualJoysticks::VirtualJoystick> _characterJoystick;
    ih::Ref<SimpleMover> _controller;
    ih::Ref<SimpleMovementState> _simpleState;
    ih::Ref<PallimorTools::Vault::VaultStack> _stack;
    ih::Ref<PallimorTools::Vault::VaultVisualStack> _visualStack;
    ih::Ref<ih::Transform> _playerBubble;
    std::vector<Currency*> _bagCurrency;  // authored; nothing fills the bag yet
public:
    float CurrentBubbleTimer = 0;
    int CurrentDamage = 0;

    // --- stats ---
    float CurrentSpeed() const;
    void SetCurrentSpeed(float speed);
    int CurrentHealth() const { return _healthBuffer; }
    float CurrentForkSpeed() const { return AnimFloat(HARVESTING_FORK_SPEED); }
    float CurrentAxeSpeed() const { return AnimFloat(HARVESTING_AXE_SPEED); }
    float CurrentRodSpeed() const { return AnimFloat(HARVESTING_ROD_SPEED); }
    float CurrentSyctheSpeed() const { return AnimFloat(HARVESTING_SCYTHE_SPEED); }
    void SetCurrentForkSpeed(float v) { SetAnimFloat(HARVESTING_FORK_SPEED, v); }
    void SetCurrentAxeSpeed(float v) { SetAnimFloat(HARVESTING_AXE_SPEED, v); }
    void SetCurrentRodSpeed(float v) { SetAnimFloat(HARVESTING_ROD_SPEED, v); }
    void SetCurrentSyctheSpeed(float v) { SetAnimFloat(HARVESTING_SCYTHE_SPEED, v); }
    // The full speed, given back on entering hell.
    float FullSpeed() const { return _currentSpeedBuffer; }

    // --- state ---
    bool CanMove() const { return _canMove; }
    // Switches the body and the joystick; stopping also stops the walk animation.
    void SetCanMove(bool canMove);
    bool IsTouch() const { return _isTouch; }
    bool BagIsFull() const { return _bagIsFull; }
    int InHellCom() const { return _inHellCom; }
    // The number of hell zones the character is in: 0 starts the bubble countdown, more
    // gives full strength back (see the .cpp).
    void SetInHellCom(int count);
    bool InHell() const { return _inHell; }
    void SetInHell(bool inHell) { _inHell = inHell; }
    bool CanHarvest() const { return _canHarvest; }
    void SetCanHarvest(bool canHarvest) { _canHarvest = canHarvest; }
    bool IsWeak() const { return _weak; }
    bool InCountdown() const { return _inCoroutine; }
    // Items shown on the back stack.
    int StackCount() const;
    // The tool shown in the hand, if any.
    std::optional<Tools> ShownTool() const;

    // --- ICollecter ---
    bool Active() override { return true; }
    bool IsBagFull() override { return _bagIsFull; }
    void OnCollect(PallimorTools::Vault::Collectible*) override {}
    // ceil(value) single units of a harvested currency; money is not harvested.
    void OnCollectRessource(Currency* currency, float value) override;
    // The top of that currency on the back stack; else 1.5 above the character.
    ih::Vec3 Position(const Currency* currency) override;
    PallimorTools::Vault::Account* Account() override;
    ih::SceneObject& SceneObject() override { return Owner(); }
    // --- IInteracter ---
    void StartInteract() override {}
    void StopInteract() override {}
    // --- IMover ---
    bool IsMoving() override;

    // --- operations ---
    void OnPlayerUpgrade(UpgradeType type);
    void InitPlayerData();
    void OnTouchDown(const PallimorTools::TouchInput::FingerTouch& finger);
    void OnTouchUp(const PallimorTools::TouchInput::FingerTouch& finger);
    void SetHarvestAnimation(Tools type, bool value);
    void SetTool(Tools type, bool value);
    // The resource zone being harvested (none: not harvesting); its strikes go there.
    void SetCurrentCollecter(RessourceZone* zone) { _currentZone = zone; }
    RessourceZone* CurrentZone() const { return _currentZone.Get(); }
    // The animation's strike: one step of the worked resource.
    void GetRessource();
    // Speed ÷ 1.5 and "Weak", until the next hell zone.
    void GetWeak();
    void ShowVaultDrawer(bool show);
    void SetVirtualJoystick(bool enabled);
    void SetSpeed(float speed);  // debug command
    void UpdateAccount(const Currency* currency);
    void RemoveCurrencyOnBag(const Currency* currency);
    void GainMoney();  // debug command: 150 of the main currency unless the bag is full

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    static const int WEAK;
    static const int HARVESTING_FORK, HARVESTING_AXE, HARVESTING_ROD, HARVESTING_SCYTHE;
    static const int HARVESTING_FORK_SPEED, HARVESTING_AXE_SPEED, HARVESTING_ROD_SPEED,
        HARVESTING_SCYTHE_SPEED;

private:
    SimpleCharacterController* Controller() const { return _characterController.Get(); }
    float AnimFloat(int id) const;
    void SetAnimFloat(int id, float value);
    void SetAnimBool(int id, bool value);

    PallimorTools::Vault::Account* _account = nullptr;
    std::vector<const Currency*> _itemInBag;
    ih::Ref<SimpleCharacterController> _characterController;
    ih::Ref<RessourceZone> _currentZone;
    bool _canMove = true;
    bool _isTouch = false;
    bool _bagIsFull = false;
    int _inHellCom = 0;
    bool _inHell = true;
    bool _canHarvest = true;
    bool _inCoroutine = false;
    bool _weak = false;
    int _healthBuffer = 0;
    float _currentSpeedBuffer = 0;
    ih::Subscription _touchDown, _touchUp, _upgrade;
};

// On the model: the harvest clip's strike event.
class HarvestAnimationEvent : public ih::Component {
    IH_CLASS(HarvestAnimationEvent, ih::Component)
    ih::Ref<Player> _player;

public:
    void Strike();
};

// On the model: the fork strike's particle effects.
class PlayerFeedbacks : public ih::Component {
    IH_CLASS(PlayerFeedbacks, ih::Component)
public:
    std::vector<ih::Ref<ih::ParticleSystem>> forkHit;
    void ForkHit();
};

// Keeps its object at a target's position plus an offset, every frame.
class Follow : public ih::Component {
    IH_CLASS(Follow, ih::Component)
    ih::Ref<ih::Transform> _target;
    ih::Vec3 _offset{0};

public:
    void Update() override;
};

// Starts its animation controller's state at a random point, so that copies of one object
// do not animate in step.
class RandomAnimationStart : public ih::Component {
    IH_CLASS(RandomAnimationStart, ih::Component)
    ih::Ref<ih::AnimationController> _animator;  // the one on the object when not authored
public:
    void Start() override;
};
