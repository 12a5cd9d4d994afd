#include "bot/BotSteering.hpp"

#include <cmath>

namespace Bot {

namespace {
ih::Vec3 Flat(ih::Vec3 v) {
    return {v.x, 0.0f, v.z};
}
}  // namespace

void Steering::SetTarget(ih::Vec3 target, float arriveRadius) {
    if (_target && GroundDistance(*_target, target) < 1e-3f && _arriveRadius == arriveRadius)
        return;
    _target = target;
    _arriveRadius = arriveRadius;
    _arrived = false;
    _hasProgress = false;
    _detourUntil = -1;
}

void Steering::ClearTarget() {
    _target.reset();
    _arrived = false;
    _hasProgress = false;
    _detourUntil = -1;
}

float Steering::GroundDistance(ih::Vec3 a, ih::Vec3 b) {
    return glm::length(Flat(a - b));
}

ih::Vec2 Steering::StickFor(ih::Vec3 world, ih::Vec3 cameraRight, ih::Vec3 cameraForward) {
    // The movement is right × x + forward × y, both flattened onto the ground: solve that
    // 2 × 2 system for the stick.
    const ih::Vec3 r = Flat(cameraRight), f = Flat(cameraForward), d = Flat(world);
    const float det = r.x * f.z - f.x * r.z;
    if (std::fabs(det) < 1e-6f) return ih::Vec2(0.0f);
    ih::Vec2 stick{(d.x * f.z - f.x * d.z) / det, (r.x * d.z - d.x * r.z) / det};
    const float len = glm::length(stick);
    return len > 1e-6f ? stick / len : ih::Vec2(0.0f);
}

std::optional<ih::Vec2> Steering::Update(double now, ih::Vec3 player, ih::Vec3 cameraRight,
                                         ih::Vec3 cameraForward) {
    if (!_target) return std::nullopt;
    const float distance = GroundDistance(player, *_target);
    if (distance <= _arriveRadius) {
        _arrived = true;
        _hasProgress = false;
        _detourUntil = -1;
        return std::nullopt;
    }
    _arrived = false;
    if (now < _detourUntil) return StickFor(_detourDirection, cameraRight, cameraForward);
    if (!_hasProgress) {
        _hasProgress = true;
        _progressSince = now;
        _progressDistance = distance;
    } else if (_progressDistance - distance >= STUCK_PROGRESS) {
        _progressSince = now;
        _progressDistance = distance;
    } else if (now - _progressSince >= STUCK_SECONDS) {
        // Sideways to the target, left and right in turn, so a second try goes round the
        // other side of what blocks the way.
        const ih::Vec3 toTarget = Flat(*_target - player);
        ih::Vec3 side{-toTarget.z, 0.0f, toTarget.x};
        if (_detours % 2 == 1) side = -side;
        _detourDirection = side - toTarget * 0.25f;
        ++_detours;
        _detourUntil = now + DETOUR_SECONDS;
        _progressSince = _detourUntil;
        _progressDistance = distance;
        return StickFor(_detourDirection, cameraRight, cameraForward);
    }
    // Slow down over the last stretch so the devil stops inside the spot, not past it.
    ih::Vec2 stick = StickFor(*_target - player, cameraRight, cameraForward);
    if (distance < 1.0f) stick *= std::max(0.4f, distance);
    return stick;
}

}  // namespace Bot
