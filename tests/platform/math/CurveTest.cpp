/*
 * Checks keyframe curves that map a time to a value. Curves are built from raw keys, named shapes,
 * AddKey calls or JSON, then sampled with Evaluate and compared with values worked out by hand. A
 * key is written as time, value, inTangent, outTangent, and between two keys the value follows a
 * cubic Hermite segment.
 */
#include "platform/json/Json.hpp"
#include "platform/math/Curve.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ih {
namespace {

TEST(AnimationCurve, EmptyAndSingleKeyCurves) {
    AnimationCurve none;
    EXPECT_EQ(none.Evaluate(0.5f), 0.0f);
    // Both slopes are 1, yet the value stays 7 at time 100: a lone key is not extrapolated along
    // its tangents.
    AnimationCurve one({{2, 7, 1, 1}});
    for (float t : {-10.0f, 2.0f, 3.0f, 100.0f})
        EXPECT_EQ(one.Evaluate(t), 7.0f);
}

TEST(AnimationCurve, EaseInOutIsSmoothstepBetweenItsKeys) {
    const AnimationCurve c = AnimationCurve::EaseInOut(0, 0, 1, 1);
    for (int i = 0; i <= 20; ++i) {
        const float s = float(i) / 20.0f;
        EXPECT_NEAR(c.Evaluate(s), 3 * s * s - 2 * s * s * s, 1e-6f) << s;
    }
    // Scaled in time and value: (2, 10) to (4, 20).
    const AnimationCurve d = AnimationCurve::EaseInOut(2, 10, 4, 20);
    EXPECT_NEAR(d.Evaluate(3), 15.0f, 1e-5f);
    // Here s = (2.5 - 2) / 2 = 0.25, so the expected value is 10 + 10 * 0.15625 = 11.5625.
    EXPECT_NEAR(d.Evaluate(2.5f), 10 + 10 * (3 * 0.0625f - 2 * 0.015625f), 1e-5f);
}

TEST(AnimationCurve, ClampedOutsideItsKeys) {
    const AnimationCurve c = AnimationCurve::Linear(1, 5, 3, 9);
    EXPECT_EQ(c.Evaluate(0), 5.0f);
    EXPECT_EQ(c.Evaluate(-1e9f), 5.0f);
    EXPECT_EQ(c.Evaluate(3.5f), 9.0f);
    // Infinity has to be caught by the clamp, because interpolation arithmetic on it would give
    // NaN.
    EXPECT_EQ(c.Evaluate(std::numeric_limits<float>::infinity()), 9.0f);
    EXPECT_NEAR(c.Evaluate(2), 7.0f, 1e-5f);
    EXPECT_NEAR(c.Evaluate(1.5f), 6.0f, 1e-5f);
    EXPECT_EQ(AnimationCurve::Constant(0, 1, 4).Evaluate(0.3f), 4.0f);
}

TEST(AnimationCurve, HermiteUsesTheTangentsOfBothKeys) {
    // value(s) with v0 = 0, v1 = 0, out0 = 1, in1 = 0 over one second: h10 = s³ − 2s² + s.
    const AnimationCurve c({{0, 0, 0, 1}, {1, 0, 0, 0}});
    // At s = 0.5 the formula gives 0.125 - 0.5 + 0.5 = 0.125.
    EXPECT_NEAR(c.Evaluate(0.5f), 0.125f, 1e-6f);
    // The tangent is a slope per second: over a 2 s segment the bump doubles.
    const AnimationCurve wide({{0, 0, 0, 1}, {2, 0, 0, 0}});
    EXPECT_NEAR(wide.Evaluate(1.0f), 0.25f, 1e-6f);
    // The keys' values are met exactly.
    const AnimationCurve three = AnimationCurve::Hump();
    // Exact at the middle key; a quarter away on either side the value is half the peak.
    EXPECT_FLOAT_EQ(three.Evaluate(0.5f), 1.0f);
    EXPECT_NEAR(three.Evaluate(0.25f), 0.5f, 1e-6f);
    EXPECT_NEAR(three.Evaluate(0.75f), 0.5f, 1e-6f);
}

TEST(AnimationCurve, InfiniteTangentHoldsTheValue) {
    const float inf = std::numeric_limits<float>::infinity();
    // One infinite tangent faces the segment from each end. The old value holds right up to the
    // second key, whose own value applies from its exact time on.
    const AnimationCurve step({{0, 1, 0, inf}, {1, 2, inf, 0}});
    EXPECT_EQ(step.Evaluate(0.99f), 1.0f);
    EXPECT_EQ(step.Evaluate(1.0f), 2.0f);
}

TEST(AnimationCurve, AddKeyKeepsTimeOrder) {
    AnimationCurve c;
    c.AddKey({1, 10, 0, 0});
    c.AddKey({0, 0, 0, 0});
    c.AddKey({0.5f, 3, 0, 0});
    c.AddKey({0.5f, 5, 0, 0});  // same time: replaced
    ASSERT_EQ(c.keys.size(), 3u);
    EXPECT_EQ(c.keys[0].time, 0.0f);
    EXPECT_EQ(c.keys[1].value, 5.0f);
    EXPECT_EQ(c.keys[2].time, 1.0f);
    EXPECT_EQ(c.EndTime(), 1.0f);
}

TEST(AnimationCurve, ReadFromContent) {
    Json j;
    std::string error;
    ASSERT_TRUE(ParseJson(R"({"keys":[{"time":0,"value":0,"inTangent":0,"outTangent":2},
                                      {"time":1,"value":1,"inTangent":0.5,"outTangent":0}]})",
                          j, error));
    AnimationCurve c;
    JsonReader r("curve.json");
    ASSERT_TRUE(FromJson(c, j, r)) << r.Error();
    ASSERT_EQ(c.keys.size(), 2u);
    EXPECT_EQ(c.keys[0].outTangent, 2.0f);
    EXPECT_EQ(c.keys[1].inTangent, 0.5f);
    // The numbers used are exact in float, so the curve can be written back and compared without a
    // tolerance.
    EXPECT_EQ(ToJson(c), j);

    // This is valid JSON with a wrongly typed time, so parsing succeeds and the failure has to
    // come from FromJson, with an error that names the field.
    ASSERT_TRUE(ParseJson(R"({"keys":[{"time":"late"}]})", j, error));
    AnimationCurve bad;
    JsonReader r2("curve.json");
    EXPECT_FALSE(FromJson(bad, j, r2));
    EXPECT_NE(r2.Error().find("keys"), std::string::npos) << r2.Error();
}

}  // namespace
}  // namespace ih
