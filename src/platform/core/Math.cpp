/*
 * Turns Euler angles into quaternions and back, builds look rotations, and steps, wraps and
 * smooths floats and vectors. The rotation functions share one convention, yaw times pitch times
 * roll, so ToEulerDegrees must change whenever EulerDegrees does. Nothing is stored here:
 * SmoothDamp's progress lives in the velocity its caller keeps and passes back each frame.
 */
#include "platform/core/Math.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ih::math {

Quat EulerDegrees(const Vec3& d) {
    const Quat qx = glm::angleAxis(d.x * DEG2RAD, Vec3(1, 0, 0));
    const Quat qy = glm::angleAxis(d.y * DEG2RAD, Vec3(0, 1, 0));
    const Quat qz = glm::angleAxis(d.z * DEG2RAD, Vec3(0, 0, 1));
    return qy * qx * qz;
}

static float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // Adding 360 to a tiny negative angle such as -1e-6 rounds to exactly 360, which must become 0
    // to stay in [0, 360).
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Vec3 ToEulerDegrees(const Quat& q) {
    // Rotation matrix of qy * qx * qz; solve for x first (m[2][1] column-major = -sin x).
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float sx = -m[2][1];
    float x, y, z;
    // Near x = ±90 yaw and roll turn about the same axis, so roll is set to 0 and yaw carries
    // both: (90, 30, 10) comes back as (90, 20, 0).
    if (std::fabs(sx) > 0.9999f) {
        x = std::copysign(PI / 2, sx);
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    } else {
        x = std::asin(std::clamp(sx, -1.0f, 1.0f));
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    }
    return {Wrap360(x * RAD2DEG), Wrap360(y * RAD2DEG), Wrap360(z * RAD2DEG)};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
    const float len = glm::length(forward);
    if (len < 1e-6f) return Quat(1, 0, 0, 0);
    const Vec3 f = forward / len;
    Vec3 r = glm::cross(up, f);
    // When `up` is parallel to `f` the cross product vanishes, so world z, then x, stands in to
    // keep the normalize below from dividing by zero.
    if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, 1), f);
    if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(1, 0, 0), f);
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + std::copysign(maxDelta, target - current);
}

Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
    const Vec3 d = target - current;
    const float dist = glm::length(d);
    if (dist <= maxDelta || dist == 0.0f) return target;
    return current + d / dist * maxDelta;
}

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
float InverseLerp(float a, float b, float v) {
    return a == b ? 0.0f : Clamp01((v - a) / (b - a));
}

// Flooring makes negative input wrap upwards: Repeat(-1, 3) is -1 + 3 = 2. The clamp absorbs
// rounding at the ends.
float Repeat(float t, float length) {
    return std::clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

// Takes the short way round: 10 to 350 wraps to 340, then becomes -20. Exactly half a turn stays
// +180.
float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float deltaTime) {
    if (deltaTime <= 0.0f) return current;  // a paused frame moves nothing (and divides by nothing)
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Approximates exp(-x), the decay of a critically damped spring. From 0 to 10 at rest, with
    // smoothTime 0.2 and deltaTime 0.1, x is 1, e about 0.368 and the result about 2.63.
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float original = target;
    const float maxChange = maxSpeed * smoothTime;
    change = std::clamp(change, -maxChange, maxChange);
    target = current - change;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // A step that would pass the target lands on it with zero velocity, so the motion doesn't
    // oscillate.
    if ((original - current > 0.0f) == (out > original)) {
        out = original;
        velocity = (out - original) / deltaTime;
    }
    return out;
}

Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                float deltaTime) {
    const float inf = std::numeric_limits<float>::infinity();
    return {SmoothDamp(current.x, target.x, velocity.x, smoothTime, inf, deltaTime),
            SmoothDamp(current.y, target.y, velocity.y, smoothTime, inf, deltaTime),
            SmoothDamp(current.z, target.z, velocity.z, smoothTime, inf, deltaTime)};
}

bool Approximately(float a, float b) {
    // The tolerance scales with the larger magnitude, about 0.001 at 1000; the epsilon term is the
    // floor for values near zero.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                                       std::numeric_limits<float>::epsilon() * 8);
}

}  // namespace ih::math
