// Agents: characters that walk by themselves and take part in the economy and the zones
// under the player's account.
#pragma once

#include "economy/ICollecter.hpp"
#include "economy/VaultDrawer.hpp"
#include "player/CharacterMovement.hpp"
#include "zones/IInteracter.hpp"

#include <vector>

// A character that collects, interacts and pays under the account "PlayerAccount".
class PlayerAgent : public ih::Component,
                    public PallimorTools::Vault::ICollecter,
                    public PallimorTools::UnlockZone::IInteracter,
                    public PallimorTools::UnlockZone::IMover {
    IH_CLASS(PlayerAgent, ih::Component)

public:
    static constexpr const char* ID = "PlayerAccount";
    // Above the character, where items fly when there is no stack.
    static constexpr float COLLECT_HEIGHT = 1.5f;

    // Its movement state; none: the agent's own mover tells whether it walks.
    ih::Ref<PallimorTools::CharacterController::Scripts::Runtime::States::SimpleMovementState>
        _simpleState;

private:
    // The account display above its head; linked to the account at start, when set.
    ih::Ref<PallimorTools::Vault::VaultDrawer> _draw;

public:
    // ICollecter
    bool Active() override { return true; }
    bool IsBagFull() override { return false; }
    void OnCollect(PallimorTools::Vault::Collectible*) override {}
    // One unit per started unit of `value`; money is not a harvest.
    void OnCollectRessource(PallimorTools::Vault::Currency* currency, float value) override;
    ih::Vec3 Position(const PallimorTools::Vault::Currency* currency) override;
    // Opened on first use and kept.
    PallimorTools::Vault::Account* Account() override;
    ih::SceneObject& SceneObject() override { return Owner(); }
    // IInteracter
    void StartInteract() override {}
    void StopInteract() override {}
    // IMover
    bool IsMoving() override;

    // Debug command: 10000 of the main currency.
    void GiveMoney();

    void Start() override;
    void OnDestroy() override;

private:
    PallimorTools::Vault::Account* _account = nullptr;
};

// Walks its agent from point to point, turning back at the ends (content's targets for a
// target-driven character).
class AgentPatrol : public ih::Component {
    IH_CLASS(AgentPatrol, ih::Component)

public:
    ih::Ref<PallimorTools::CharacterController::Scripts::Runtime::Controllers::
                SimpleAiCharacterController>
        controller;  // found on the object when not authored
    std::vector<ih::Vec3> points;
    bool loop = false;  // from the last point back to the first instead of turning back

    int CurrentPoint() const { return _current; }
    int Arrivals() const { return _arrivals; }

    void Start() override;

private:
    void Next();
    int _current = 0;
    int _direction = 1;
    int _arrivals = 0;
};
