/*
 * Gives a character its own account, walks it in a straight line for a set time and counts the
 * interactions zones start and stop on it. Start fills the account before linking the drawer and
 * stack to it, then begins the walk. Update compares positions between frames, so movement caused
 * by other code also counts as moving.
 */
#include "zones/SampleCharacter.hpp"

#include "economy/Vault.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"

using PallimorTools::UnlockZone::SampleCharacter;

// These strings are the keys used in scene data, as in the header's example.
IH_TYPE(PallimorTools::UnlockZone::SampleCharacter) {
    t.Field("_accountId", &SampleCharacter::_accountId);
    t.Field("_startAmounts", &SampleCharacter::_startAmounts);
    t.Field("_velocity", &SampleCharacter::_velocity);
    t.Field("_walkTime", &SampleCharacter::_walkTime);
    t.Field("_collectOffset", &SampleCharacter::_collectOffset);
    t.Field("_vaultDrawer", &SampleCharacter::_vaultDrawer);
    t.Field("_vaultStack", &SampleCharacter::_vaultStack);
}

namespace PallimorTools::UnlockZone {

void SampleCharacter::Start() {
    // Keeps the first Update from taking the spawn position for a movement.
    _lastPosition = GetTransform().Position();
    if (Vault::Account* a = Account()) {
        for (const Vault::SimplePrice& p : _startAmounts) {
            const float held = a->Get(p.currency);
            // Gains only the difference: 10 held of 30 adds 20, while 50 held stays 50.
            if (held < p.amount) a->Gain(p.currency, p.amount - held, GetTransform().Position());
        }
    }
    if (Vault::VaultDrawer* drawer = _vaultDrawer.Get()) drawer->Link(Account());
    if (Vault::VaultStack* stack = _vaultStack.Get()) stack->Link(Account());
    if (_walkTime != 0 && _velocity != ih::Vec3(0)) Walk(_velocity, _walkTime);
}

void SampleCharacter::Walk(const ih::Vec3& velocity, float seconds) {
    _velocity = velocity;
    // A negative time never enters the countdown in Update, so the walk lasts until StopWalking or
    // another Walk.
    _walkLeft = seconds;
    _walking = velocity != ih::Vec3(0) && seconds != 0;
}

void SampleCharacter::StopWalking() {
    _walking = false;
}

void SampleCharacter::MoveTo(const ih::Vec3& position) {
    GetTransform().SetPosition(position);
}

void SampleCharacter::Update() {
    // Horizontal movement between two frames; falling or settling on the ground is not walking.
    const ih::Vec3 p = GetTransform().Position();
    const ih::Vec2 d(p.x - _lastPosition.x, p.z - _lastPosition.z);
    // The squared distance is compared, so the threshold is 0.001 units per frame.
    _movedLastFrame = glm::dot(d, d) > 1e-6f;
    // Stored before this frame's own step, which therefore shows up in the next frame's
    // comparison.
    _lastPosition = p;
    if (!_walking) return;
    const float dt = ih::Time::DeltaTime();
    GetTransform().Translate(_velocity * dt);
    if (_walkLeft > 0) {
        _walkLeft -= dt;
        if (_walkLeft <= 0) _walking = false;
    }
}

bool SampleCharacter::IsMoving() {
    // Whatever moves the object (a walk of its own, a controller on it) counts.
    return moving || _walking || _movedLastFrame;
}

void SampleCharacter::StartInteract() {
    ++_starts;
    _interacting = true;
    InteractStarted.Invoke();
}

void SampleCharacter::StopInteract() {
    ++_stops;
    _interacting = false;
    InteractStopped.Invoke();
}

void SampleCharacter::OnCollectRessource(Vault::Currency* currency, float value) {
    if (Vault::Account* a = Account()) a->Gain(currency, value, GetTransform().Position());
}

ih::Vec3 SampleCharacter::Position(const Vault::Currency*) {
    return GetTransform().Position() + _collectOffset;
}

// Returns null until the vault is initialized and tries again on each call, so callers check the
// result.
Vault::Account* SampleCharacter::Account() {
    if (!_account && Vault::Vault::IsInitialized())
        _account = Vault::Vault::OpenAccount(_accountId);
    return _account;
}

}  // namespace PallimorTools::UnlockZone
