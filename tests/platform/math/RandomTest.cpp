/*
 * Checks the random generators and the noise function. XorShift32 is pinned to exact numbers, so a
 * change to its steps shows at once, while SeededRandom is tested for repeatability and for the
 * bounds of its ranges and shapes. The static Random functions draw from a generator seeded with
 * the engine, which is why that test runs in the engine fixture.
 */
#include "platform/math/Random.hpp"
#include "support/EngineFixture.hpp"

#include <algorithm>
#include <set>

namespace ih {
namespace {

TEST(XorShift32, SequenceFromTheCollectiblesStartState) {
    // Marsaglia's (13, 17, 5) steps from 270369; each draw is the state before its step.
    XorShift32 g{270369};
    const uint32_t draws[] = {270369u, 67634689u, 2647435461u, 307599695u, 2398689233u};
    for (uint32_t d : draws)
        EXPECT_EQ(g.Next(), d);
    // Five draws have been returned, so the state already holds what the sixth would return.
    EXPECT_EQ(g.state, 745495504u);
}

TEST(XorShift32, FloatsComeFromTheTop23BitsOfTheDraw) {
    XorShift32 g{270369};
    // 270369 >> 9 is 528, and 528 / 8388608 is about 0.000063.
    EXPECT_FLOAT_EQ(g.NextFloat(), float(270369u >> 9) / 8388608.0f);
    EXPECT_FLOAT_EQ(g.NextFloat(), 0.015747427940368652f);
    EXPECT_FLOAT_EQ(g.NextFloat(), 0.6164040565490723f);
    // The largest draw must stay below 1. Converting all 32 bits to float would round up to 2^32
    // and give exactly 1.
    XorShift32 top{0xFFFFFFFFu};
    const float f = top.NextFloat();
    EXPECT_LT(f, 1.0f);
    EXPECT_FLOAT_EQ(f, 8388607.0f / 8388608.0f);
}

TEST(SeededRandom, SameSeedSameDrawsDifferentSeedDifferentDraws) {
    SeededRandom a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 16; ++i) {
        const float x = a.Value();
        EXPECT_EQ(x, b.Value());
        // Two seeds may agree on a single draw by chance, so one difference in 16 is enough.
        differs |= x != c.Value();
    }
    EXPECT_TRUE(differs);
    // Generator a has already made 16 draws; InitState must discard that history to match a fresh
    // generator.
    a.InitState(7);
    SeededRandom d(7);
    EXPECT_EQ(a.Range(0, 1000), d.Range(0, 1000));
}

TEST(SeededRandom, RangesStayInsideTheirBounds) {
    SeededRandom g(1);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        // The integer range excludes its upper bound, while the float range below may return it.
        const int v = g.Range(2, 5);
        ASSERT_GE(v, 2);
        ASSERT_LT(v, 5);
        seen.insert(v);
        const float f = g.Range(-1.5f, 2.5f);
        ASSERT_GE(f, -1.5f);
        ASSERT_LE(f, 2.5f);
        const float u = g.Value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    EXPECT_EQ(seen, (std::set<int>{2, 3, 4}));
    // An empty or reversed range returns its first argument.
    EXPECT_EQ(g.Range(3, 3), 3);
    EXPECT_EQ(g.Range(5, 1), 5);
    EXPECT_EQ(g.Range(INT32_MIN, INT32_MIN + 1), INT32_MIN);
    // This span is 4294967295, too large for a signed 32-bit int, so the width has to be computed
    // unsigned or wider.
    const int wide = g.Range(INT32_MIN, INT32_MAX);
    EXPECT_LT(wide, INT32_MAX);
}

TEST(SeededRandom, PointsLieInsideOrOnTheirShapes) {
    SeededRandom g(3);
    Vec3 sum{0};
    for (int i = 0; i < 1000; ++i) {
        ASSERT_LE(glm::length(g.InsideUnitCircle()), 1.0f + 1e-6f);
        ASSERT_LE(glm::length(g.InsideUnitSphere()), 1.0f + 1e-6f);
        const Vec3 p = g.OnUnitSphere();
        ASSERT_NEAR(glm::length(p), 1.0f, 1e-5f);
        sum += p;
    }
    // Uniform over the sphere: the mean is near the centre.
    EXPECT_LT(glm::length(sum / 1000.0f), 0.1f);
}

class SharedRandomTest : public test::EngineTest {};

TEST_F(SharedRandomTest, FollowsTheEngineSeedAndInitState) {
    std::vector<float> first;
    for (int i = 0; i < 8; ++i)
        first.push_back(Random::Value());
    // A new engine with the same seed draws the same numbers.
    engine.reset();
    engine = std::make_unique<Engine>(EngineConfig{1});
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Random::Value(), first[size_t(i)]);

    Random::InitState(99);
    // With about a billion possible values, a match after reseeding is no accident.
    const int a = Random::Range(0, 1 << 30);
    Random::InitState(99);
    EXPECT_EQ(Random::Range(0, 1 << 30), a);
    const float r = Random::Range(10.0f, 20.0f);
    EXPECT_GE(r, 10.0f);
    EXPECT_LE(r, 20.0f);
    EXPECT_LE(glm::length(Random::InsideUnitCircle()), 1.0f + 1e-6f);
    EXPECT_LE(glm::length(Random::InsideUnitSphere()), 1.0f + 1e-6f);
    EXPECT_NEAR(glm::length(Random::OnUnitSphere()), 1.0f, 1e-5f);
}

TEST(PerlinNoise, InUnitRangeSmoothAndVaried) {
    float lo = 1, hi = 0;
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 200; ++j) {
            // The steps keep most samples off the integer lattice, and x runs from -7 to about
            // 20.3, so negative coordinates are covered too.
            const float x = float(i) * 0.137f - 7.0f, y = float(j) * 0.173f + 3.0f;
            const float n = PerlinNoise(x, y);
            ASSERT_GE(n, 0.0f);
            ASSERT_LE(n, 1.0f);
            lo = std::min(lo, n);
            hi = std::max(hi, n);
            // Continuous: a tiny step moves it a little.
            ASSERT_NEAR(PerlinNoise(x + 1e-3f, y), n, 0.01f);
        }
    EXPECT_LT(lo, 0.25f);
    EXPECT_GT(hi, 0.75f);
    EXPECT_FLOAT_EQ(PerlinNoise(3, 4), 0.5f);  // gradient noise is zero on the lattice
    EXPECT_EQ(PerlinNoise(1.3f, 2.7f), PerlinNoise(1.3f, 2.7f));
}

}  // namespace
}  // namespace ih
