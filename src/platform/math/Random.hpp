// Random numbers: the shared uniform generator, seeded generators of their own, the 32-bit
// xorshift that the collectibles share, and 2D Perlin noise.
//
// The shared generator is the running engine's (Engine::Random(), seeded by --seed), so a
// headless run with the same seed draws the same numbers. Without an engine a process-wide
// generator serves.
#pragma once

#include "platform/core/Math.hpp"

#include <cstdint>
#include <random>

namespace ih {

namespace detail {
// Draws shared by the shared generator and SeededRandom.
float RandomValue(std::mt19937_64& g);                        // [0, 1], both ends included
float RandomRange(std::mt19937_64& g, float min, float max);  // [min, max]
int RandomRange(std::mt19937_64& g, int minInclusive, int maxExclusive);
Vec2 RandomInsideUnitCircle(std::mt19937_64& g);
Vec3 RandomInsideUnitSphere(std::mt19937_64& g);
Vec3 RandomOnUnitSphere(std::mt19937_64& g);
}  // namespace detail

namespace Random {
float Value();  // [0, 1]
float Range(float minInclusive, float maxInclusive);
// [min, max); min when max <= min.
int Range(int minInclusive, int maxExclusive);
// Reseeds the shared generator.
void InitState(uint32_t seed);
Vec2 InsideUnitCircle();  // uniform over the disc
Vec3 InsideUnitSphere();  // uniform over the ball
Vec3 OnUnitSphere();      // uniform over the sphere's surface
}  // namespace Random

// A generator of its own: the same seed always gives the same draws.
class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed) : _gen(seed) {}

    float Value() { return detail::RandomValue(_gen); }
    float Range(float minInclusive, float maxInclusive) {
        return detail::RandomRange(_gen, minInclusive, maxInclusive);
    }
    int Range(int minInclusive, int maxExclusive) {
        return detail::RandomRange(_gen, minInclusive, maxExclusive);
    }
    void InitState(uint64_t seed) { _gen.seed(seed); }
    Vec2 InsideUnitCircle() { return detail::RandomInsideUnitCircle(_gen); }
    Vec3 InsideUnitSphere() { return detail::RandomInsideUnitSphere(_gen); }
    Vec3 OnUnitSphere() { return detail::RandomOnUnitSphere(_gen); }
    // A raw 64-bit draw.
    uint64_t Next() { return _gen(); }

private:
    std::mt19937_64 _gen;
};

// Marsaglia's 32-bit xorshift (13, 17, 5). A draw returns the state before the step; a
// zero state stays zero, so start it non-zero (the collectibles start it at 270369).
struct XorShift32 {
    uint32_t state = 2463534242u;

    uint32_t Next() {
        const uint32_t before = state;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return before;
    }
    // [0, 1) from the top 23 bits of the draw.
    float NextFloat() { return float(Next() >> 9) * (1.0f / 8388608.0f); }
};

// Classic 2D Perlin noise mapped to [0, 1]; 0.5 at integer points, continuous everywhere.
float PerlinNoise(float x, float y);

}  // namespace ih
