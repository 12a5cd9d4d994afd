// A stand-in character for sample scenes, tools and tests: it takes part in the zones
// (IInteracter, IMover, ICollecter) with an account of its own and can walk a straight
// line for a while, so a sample zone can be seen paying without the player.
//
//   { "type": "SampleCharacter", "_accountId": "Sample", "_velocity": [0, 0, 2],
//     "_walkTime": 1.5, "_startAmounts": [ { "currency": "@settings/Money", "amount": 30 } ],
//     "_vaultDrawer": "#drawer", "_vaultStack": "#stack" }
//
// It needs a collider on its object for trigger volumes to see it.
#pragma once

#include "economy/ICollecter.hpp"
#include "economy/Price.hpp"
#include "economy/VaultDrawer.hpp"
#include "economy/VaultStack.hpp"
#include "platform/event/Event.hpp"
#include "zones/IInteracter.hpp"

#include <string>
#include <vector>

namespace PallimorTools::UnlockZone {

class SampleCharacter : public ih::Component,
                        public IInteracter,
                        public IMover,
                        public Vault::ICollecter {
    IH_CLASS(SampleCharacter, ih::Component)

    std::string _accountId = "SampleCharacter";
    // At start the account is topped up to these amounts (never lowered).
    std::vector<Vault::SimplePrice> _startAmounts;
    ih::Vec3 _velocity{0, 0, 0};       // units per second while walking
    float _walkTime = 0;               // seconds of walking from the start; below 0: for ever
    ih::Vec3 _collectOffset{0, 1, 0};  // Position() = object position + this
    ih::Ref<Vault::VaultDrawer> _vaultDrawer;  // linked to the account at start, when set
    ih::Ref<Vault::VaultStack> _vaultStack;    // the goods it carries, linked likewise

public:
    // Tests and tools steer it directly.
    bool moving = false;  // reports moving even when standing still
    void Walk(const ih::Vec3& velocity, float seconds);
    void StopWalking();
    void MoveTo(const ih::Vec3& position);

    ih::Event<> InteractStarted;
    ih::Event<> InteractStopped;
    int StartCount() const { return _starts; }
    int StopCount() const { return _stops; }
    bool Interacting() const { return _interacting; }

    // IInteracter
    void StartInteract() override;
    void StopInteract() override;
    ih::SceneObject& SceneObject() override { return Owner(); }
    // IMover
    bool IsMoving() override;
    // ICollecter
    bool Active() override { return true; }
    bool IsBagFull() override { return false; }
    void OnCollect(Vault::Collectible*) override {}
    void OnCollectRessource(Vault::Currency* currency, float value) override;
    ih::Vec3 Position(const Vault::Currency* currency) override;
    // Opened on first use.
    Vault::Account* Account() override;

    void Start() override;
    void Update() override;

private:
    Vault::Account* _account = nullptr;
    float _walkLeft = 0;
    bool _walking = false;
    bool _movedLastFrame = false;
    ih::Vec3 _lastPosition{0, 0, 0};
    bool _interacting = false;
    int _starts = 0;
    int _stops = 0;
};

}  // namespace PallimorTools::UnlockZone
