// Vector, quaternion and colour types shared by the platform and the game (glm underneath).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace ih {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using IVec2 = glm::ivec2;
using IVec3 = glm::ivec3;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Linear RGBA in [0, 1].
struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    // From 0xRRGGBB.
    static constexpr Color Hex(uint32_t rgb, float alpha = 1.0f) {
        return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f,
                alpha};
    }
    Vec4 ToVec4() const { return {r, g, b, a}; }
    bool operator==(const Color&) const = default;
};

namespace math {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float DEG2RAD = PI / 180.0f;
inline constexpr float RAD2DEG = 180.0f / PI;

// Rotation from Euler angles in degrees, applied Z, then X, then Y (yaw last).
Quat EulerDegrees(const Vec3& degrees);
// Inverse of EulerDegrees, in degrees; each angle in [0, 360).
Vec3 ToEulerDegrees(const Quat& q);

inline constexpr Vec3 Forward() {
    return {0, 0, 1};
}
inline constexpr Vec3 Up() {
    return {0, 1, 0};
}
inline constexpr Vec3 Right() {
    return {1, 0, 0};
}

// Rotation that looks along `forward` with `up` as the up hint (left-handed: z forward).
Quat LookRotation(const Vec3& forward, const Vec3& up = Up());

float MoveTowards(float current, float target, float maxDelta);
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta);
float Lerp(float a, float b, float t);  // t clamped to [0, 1]
float LerpUnclamped(float a, float b, float t);
float InverseLerp(float a, float b, float v);  // clamped to [0, 1]; 0 when a == b
float Clamp01(float v);
float Repeat(float t, float length);
float PingPong(float t, float length);
float DeltaAngle(float current, float target);  // degrees, in [-180, 180]
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float deltaTime);
Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                float deltaTime);
bool Approximately(float a, float b);
}  // namespace math

}  // namespace ih
