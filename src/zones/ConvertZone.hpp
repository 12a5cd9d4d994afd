// The converter (the cauldron): units of an input currency fed from the player join a
// queue, which is converted one unit every `_convertTimer` seconds into the output
// currency on a collectible stack. Queue and output are two vault accounts of the machine
// (`_accountId` + "_Buffer" and `_accountId`), so both survive a restart; a machine that
// starts with units queued converts them at once.
//
// ConvertInteractZone is the feeding spot below the machine: a player standing still on it
// for `_interactStopTimer` seconds feeds one unit every `_interactTimer` seconds while he
// holds the input.
#pragma once

#include "economy/Price.hpp"
#include "economy/VaultStack.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/fx/ParticleSystem.hpp"
#include "platform/physics/Collider.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"
#include "platform/tween/Tween.hpp"
#include "zones/IInteracter.hpp"

#include <string>
#include <vector>

class Player;
namespace ih {
class Image;
class Text;
}  // namespace ih

class ConvertZone : public ih::Component {
    IH_CLASS(ConvertZone, ih::Component)

public:
    static constexpr float FEED_JUMP_DURATION = 0.5f;
    static constexpr const char* ACTIVE_PARAMETER = "active";
    static constexpr const char* BUFFER_SUFFIX = "_Buffer";

private:
    std::string _accountId = "ConvertZone";
    PallimorTools::Vault::MoneyToExchange _moneyToConvert;
    PallimorTools::Vault::MoneyToExchange _moneyToStack;
    ih::Ref<ih::Transform> _generatorLocation;
    ih::Ref<PallimorTools::Vault::VaultCollectibleStack> _moneyStack;
    ih::Ref<ih::SceneObject> _convertCanvas;
    ih::Ref<ih::Image> _convertFillAmount;
    ih::Ref<ih::Image> _convertImg;
    ih::Ref<ih::Text> _stackText;
    ih::Ref<ih::Text> _convertText;
    float _convertTimer = 1;
    std::vector<ih::Ref<ih::SceneObject>> _angelVisuals;
    ih::Ref<ih::ParticleSystem> _getRessourceFX;
    ih::Ref<ih::ParticleSystem> _endConvertFX;
    std::vector<ih::Ref<ih::AnimationController>> _animators;

public:
    int currencyStackToConvert = 0;
    bool isConverting = false;

    PallimorTools::Vault::Account* OutputAccount() const { return _account; }
    PallimorTools::Vault::Account* QueueAccount() const { return _accountBuffer; }
    const PallimorTools::Vault::MoneyToExchange& MoneyToConvert() const { return _moneyToConvert; }
    const PallimorTools::Vault::MoneyToExchange& MoneyToStack() const { return _moneyToStack; }
    // The input amount of one unit as a whole number (0: the machine takes nothing).
    int UnitInput() const;
    // The player holds at least one unit of input.
    bool CanFeed(Player& player) const;
    // One unit from the player into the queue (it jumps from his stack into the pot).
    void AddStack(Player& player);

    // Accounts, stack link and the rate label.
    void Awake() override;
    // Panel, icon and the queue left by the last run.
    void Start() override;
    void OnDestroy() override;

private:
    void OpenAccounts();
    void ShowQueue();
    void SetActiveAnimators(bool active);
    void SetVisual(int index, bool active);
    void StartConverting();
    void ConvertOne();
    static ih::Routine ConvertRoutine(ih::Ref<ConvertZone> self);

    PallimorTools::Vault::Account* _account = nullptr;
    PallimorTools::Vault::Account* _accountBuffer = nullptr;
    ih::RoutineHandle _convertRoutine;
    ih::TweenHandle _fillTween;
};

class ConvertInteractZone : public ih::Component {
    IH_CLASS(ConvertInteractZone, ih::Component)

    float _interactStopTimer = 0.5f;
    float _interactTimer = 0.2f;

public:
    ConvertZone* ExchangeZone() const { return _exchangeZone.Get(); }
    bool IsTaken() const { return _isTaken; }
    // The player remembered from the last wait that ended; he stays remembered on leaving.
    Player* CurrentPlayer() const;

    void Awake() override;
    void Update() override;
    void OnTriggerStay(ih::Collider& other) override;
    void OnTriggerExit(ih::Collider& other) override;

private:
    void CancelWait();
    static ih::Routine WaitRoutine(ih::Ref<ConvertInteractZone> self,
                                   ih::Ref<PallimorTools::UnlockZone::IInteracter> who);

    ih::Ref<ConvertZone> _exchangeZone;
    ih::Ref<PallimorTools::UnlockZone::IInteracter> _currentInteracter;
    bool _isTaken = false;
    float _interactTimerBuffer = 0;
    ih::RoutineHandle _waitRoutine;
};
