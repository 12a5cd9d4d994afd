/*
 * Pays rewards into a vault account on a timer. Start opens the account, links the stack to it and
 * launches Loop, which waits, calls GiveRewards and repeats until Stop or the object's end.
 * Nothing runs without an initialised vault or a usable period.
 */
#include "zones/AutoStackZone.hpp"

#include "economy/Vault.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <cmath>

IH_TYPE(AutoStackZone) {
    t.Field("MAX_VALUE", &AutoStackZone::MAX_VALUE);
    t.Field("_accountId", &AutoStackZone::_accountId);
    t.Field("_collectibleStack", &AutoStackZone::_collectibleStack);
    t.Field("_generatorLocation", &AutoStackZone::_generatorLocation);
    t.Field("_reward", &AutoStackZone::_reward);
    t.Field("_delay", &AutoStackZone::_delay);
    t.Method("Stop", &AutoStackZone::Stop);
}

void AutoStackZone::Start() {
    using PallimorTools::Vault::Vault;
    if (!Vault::IsInitialized()) return;
    _account = Vault::OpenAccount(_accountId);
    if (auto* stack = _collectibleStack.Get()) stack->Link(_account);
    StopRoutine(_loopRoutine);
    // A period of 0 (or less) would add rewards every frame.
    if (!(_delay > 0) || !std::isfinite(_delay)) {
        ih::Log::Warning("AutoStackZone " + _accountId + ": the period " + std::to_string(_delay) +
                         " is not a positive number of seconds; it produces nothing");
        return;
    }
    _loopRoutine = StartRoutine(Loop(this));
}

void AutoStackZone::Stop() {
    StopRoutine(_loopRoutine);
    _loopRoutine = {};
}

void AutoStackZone::GiveRewards() {
    if (!_account) return;
    const ih::Transform* at = _generatorLocation.Get();
    const ih::Vec3 position = at ? at->Position() : GetTransform().Position();
    // The balance is tested before the gain, so the last reward may pass the limit: with MAX_VALUE
    // 10000, a balance of 9999 and an amount of 5 give 10004, and then nothing more is added.
    for (const PallimorTools::Vault::SimplePrice& reward : _reward)
        if (reward.currency && _account->Get(reward.currency) < MAX_VALUE)
            _account->Gain(reward.currency, reward.amount, position);
}

ih::Routine AutoStackZone::Loop(ih::Ref<AutoStackZone> self) {
    // Read once, so a later change of _delay waits for the next Start.
    const float delay = self->_delay;
    while (true) {
        co_await ih::WaitSeconds(delay);
        if (!self) co_return;
        self->GiveRewards();
    }
}
