// Walking to a point of the level with the joystick, the way a player does: the stick
// points where the target lies as seen through the camera (the devil moves relative to
// the camera's right and forward), is let go on arrival so the devil stands still, and
// when the devil stops getting closer (a wall, a prop) it walks sideways for a moment.
#pragma once

#include "platform/core/Math.hpp"

#include <optional>

namespace Bot {

class Steering {
public:
    // Within this distance on the ground the target is reached.
    static constexpr float ARRIVE_RADIUS = 0.35f;
    // Getting less than this much closer over STUCK_SECONDS of walking counts as stuck.
    static constexpr float STUCK_PROGRESS = 0.3f;
    static constexpr double STUCK_SECONDS = 1.0;
    // How long a detour lasts before heading for the target again.
    static constexpr double DETOUR_SECONDS = 0.8;

    // A new target: progress and detours start over.
    void SetTarget(ih::Vec3 target, float arriveRadius = ARRIVE_RADIUS);
    void ClearTarget();
    const std::optional<ih::Vec3>& Target() const { return _target; }

    // The stick for this moment (length ≤ 1), or none to let it go: arrived or no target.
    // `cameraRight` and `cameraForward` are the camera's axes in the world.
    std::optional<ih::Vec2> Update(double now, ih::Vec3 player, ih::Vec3 cameraRight,
                                   ih::Vec3 cameraForward);

    bool Arrived() const { return _arrived; }
    int Detours() const { return _detours; }

    // The stick that walks along the ground direction `world` (any length) for a camera
    // with these axes; zero when the camera looks straight down its own right.
    static ih::Vec2 StickFor(ih::Vec3 world, ih::Vec3 cameraRight, ih::Vec3 cameraForward);
    // Distance on the ground (y ignored).
    static float GroundDistance(ih::Vec3 a, ih::Vec3 b);

private:
    std::optional<ih::Vec3> _target;
    float _arriveRadius = ARRIVE_RADIUS;
    bool _arrived = false;
    double _progressSince = 0;
    float _progressDistance = 0;
    bool _hasProgress = false;
    double _detourUntil = -1;
    ih::Vec3 _detourDirection{0.0f};
    int _detours = 0;
};

}  // namespace Bot
