/*
 * Turns 64-bit Mersenne Twister draws into floats, bounded integers and points in or on round
 * shapes. The detail functions work on the generator they are given; the Random functions pass
 * them the one from Shared(). Some loop until a draw fits, so the number of draws per call varies,
 * and any change to that shifts every later value of a seed.
 */
#include "platform/math/Random.hpp"

#include "platform/scene/Engine.hpp"

#include <glm/gtc/noise.hpp>

#include <algorithm>
#include <cmath>

namespace ih {

namespace detail {

// 24 random bits: every value is exact in a float.
static uint32_t Bits24(std::mt19937_64& g) {
    return uint32_t(g() >> 40);
}

float RandomValue(std::mt19937_64& g) {
    // The divisor is the largest 24-bit draw, 2^24 - 1, which makes 1 itself reachable.
    return float(Bits24(g)) * (1.0f / 16777215.0f);
}

float RandomRange(std::mt19937_64& g, float min, float max) {
    return min + (max - min) * RandomValue(g);
}

int RandomRange(std::mt19937_64& g, int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened before subtracting, since a range such as INT_MIN to INT_MAX overflows an int.
    const uint64_t span = uint64_t(int64_t(maxExclusive) - int64_t(minInclusive));
    // Rejection keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    // limit is a multiple of span. For span 10, six of the 2^64 possible draws lie at or above it
    // and are drawn again.
    uint64_t r;
    do
        r = g();
    while (r >= limit);
    return int(int64_t(minInclusive) + int64_t(r % span));
}

static float SignedUnit(std::mt19937_64& g) {
    // Dividing by 2^23 gives steps of equal size over [-1, 1); 1 itself is not reached.
    return float(Bits24(g)) * (2.0f / 16777216.0f) - 1.0f;
}

Vec2 RandomInsideUnitCircle(std::mt19937_64& g) {
    for (;;) {
        const Vec2 p(SignedUnit(g), SignedUnit(g));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vec3 RandomInsideUnitSphere(std::mt19937_64& g) {
    for (;;) {
        const Vec3 p(SignedUnit(g), SignedUnit(g), SignedUnit(g));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vec3 RandomOnUnitSphere(std::mt19937_64& g) {
    for (;;) {
        const Vec3 p(SignedUnit(g), SignedUnit(g), SignedUnit(g));
        const float len2 = glm::dot(p, p);
        // The lower bound discards points so near the centre that dividing by their length would
        // be imprecise or divide by zero.
        if (len2 <= 1.0f && len2 > 1e-6f) return p / std::sqrt(len2);
    }
}

}  // namespace detail

namespace {
std::mt19937_64& Shared() {
    if (Engine* e = Engine::TryCurrent()) return e->Random();
    static std::mt19937_64 fallback(5489u);
    return fallback;
}
}  // namespace

namespace Random {
float Value() {
    return detail::RandomValue(Shared());
}
float Range(float minInclusive, float maxInclusive) {
    return detail::RandomRange(Shared(), minInclusive, maxInclusive);
}
int Range(int minInclusive, int maxExclusive) {
    return detail::RandomRange(Shared(), minInclusive, maxExclusive);
}
void InitState(uint32_t seed) {
    Shared().seed(seed);
}
Vec2 InsideUnitCircle() {
    return detail::RandomInsideUnitCircle(Shared());
}
Vec3 InsideUnitSphere() {
    return detail::RandomInsideUnitSphere(Shared());
}
Vec3 OnUnitSphere() {
    return detail::RandomOnUnitSphere(Shared());
}
}  // namespace Random

float PerlinNoise(float x, float y) {
    // glm's classic noise lies within about ±1; map it onto [0, 1].
    const float n = glm::perlin(Vec2(x, y));
    return std::clamp(0.5f + 0.5f * n, 0.0f, 1.0f);
}

}  // namespace ih
