#include "zones/StallSpot.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "player/Player.hpp"

#include <algorithm>
#include <cmath>

IH_TYPE(StallSpot) {
    t.Field("_interactTimer", &StallSpot::_interactTimer);
}

void StallSpot::Stand(ih::Collider& other) {
    if (_isTaken) return;
    Player* p = other.Owner().GetComponent<Player>();
    if (!p || p->IsMoving()) return;
    _startRotation = false;
    player = p;
    // Taken at once: the next physics step must not start a second wait.
    _isTaken = true;
    StopRoutine(_openRoutine);
    _openRoutine = StartRoutine(OpenRoutine(ih::Ref<StallSpot>(this), _interactTimer));
}

void StallSpot::OnTriggerExit(ih::Collider& other) {
    if (!other.Owner().GetComponent<PallimorTools::UnlockZone::IInteracter>()) return;
    // Another character crossing the spot must not free it under the player standing on it.
    if (Player* p = player.Get(); p && &p->Owner() != &other.Owner()) return;
    // Freezing the player switches its body off, which reads as leaving: it has not left.
    if (Player* p = other.Owner().GetComponent<Player>(); p && !p->CanMove()) return;
    _isTaken = false;
    StopRoutine(_openRoutine);
    _openRoutine = {};
}

void StallSpot::OnDisable() {
    StopRoutine(_openRoutine);
    _openRoutine = {};
    _isTaken = false;
}

ih::Routine StallSpot::OpenRoutine(ih::Ref<StallSpot> self, float delay) {
    co_await ih::WaitSeconds(delay);
    StallSpot* spot = self.Get();
    if (!spot) co_return;
    spot->_openRoutine = {};
    Player* p = spot->player.Get();
    if (!p) co_return;
    spot->Open(*p);
    if (self && spot->player.Get() == p) spot->TurnTowardStall(*p);
}

void StallSpot::TurnTowardStall(Player& p) {
    if (_startRotation) return;
    auto* orientation = p.GetComponent<OrientationController>();
    if (!orientation || p.IsMoving()) return;
    _startRotation = true;
    const float yaw = YawToward(p.GetTransform().Position(), StallPosition());
    orientation->SetOrientation(ih::math::EulerDegrees({0, yaw, 0}));
}

float StallSpot::YawToward(const ih::Vec3& from, const ih::Vec3& to) {
    const ih::Vec3 d{to.x - from.x, 0, to.z - from.z};
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    if (length <= 1e-6f) return 0;
    // Unsigned angle to forward (0, 0, 1), signed by the vertical part of forward × d.
    const float angle = std::acos(std::clamp(d.z / length, -1.0f, 1.0f)) * ih::math::RAD2DEG;
    return d.x < 0 ? 360.0f - angle : angle;
}
