// A generator: every _delay seconds it adds its rewards to its own vault account, whose
// collectible stack shows them as items for the player to pick up. No reward is added
// while the account holds MAX_VALUE or more of the reward's currency.
#pragma once

#include "economy/Price.hpp"
#include "economy/VaultStack.hpp"
#include "platform/routine/Routine.hpp"
#include "platform/scene/Component.hpp"

#include <string>
#include <vector>

class AutoStackZone : public ih::Component {
    IH_CLASS(AutoStackZone, ih::Component)

public:
    float MAX_VALUE = 10000;

private:
    std::string _accountId = "zone_Sample_";
    ih::Ref<PallimorTools::Vault::VaultCollectibleStack> _collectibleStack;
    ih::Ref<ih::Transform> _generatorLocation;
    std::vector<PallimorTools::Vault::SimplePrice> _reward;
    float _delay = 1;  // seconds of game time

public:
    PallimorTools::Vault::Account* Account() const { return _account; }
    bool IsRunning() const { return _loopRoutine.IsRunning(); }
    void Stop();

    void Start() override;

private:
    static ih::Routine Loop(ih::Ref<AutoStackZone> self);
    void GiveRewards();

    PallimorTools::Vault::Account* _account = nullptr;
    ih::RoutineHandle _loopRoutine;
};
