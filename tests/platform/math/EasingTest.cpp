/*
 * Checks the easing functions, which turn a time in [0, 1] into progress that starts at 0 and ends
 * at 1. Several tests walk the reflected enum table, so an ease added there is covered without
 * touching them; the others compare chosen eases with known values. The last test reads eases by
 * name, directly and through the JSON codec.
 */
#include "platform/json/Json.hpp"
#include "platform/math/Easing.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ih {
namespace {

const EnumInfo& Eases() {
    return EnumTraits<Ease>::Info();
}

TEST(Easing, EveryEaseStartsAtZeroAndEndsAtOne) {
    // 31 is Linear plus ten families in In, Out and InOut form. Adding an ease means raising this
    // count.
    ASSERT_EQ(Eases().entries.size(), 31u);
    for (const auto& e : Eases().entries) {
        const Ease ease = Ease(e.value);
        SCOPED_TRACE(std::string(e.name));
        EXPECT_EQ(Evaluate(ease, 0.0f), 0.0f);
        EXPECT_EQ(Evaluate(ease, 1.0f), 1.0f);
        // Outside [0, 1] the time is clamped.
        EXPECT_EQ(Evaluate(ease, -0.5f), 0.0f);
        EXPECT_EQ(Evaluate(ease, 2.0f), 1.0f);
        // NaN compares false with everything, so a plain pair of range checks would let it
        // through; it must come out as 0.
        EXPECT_EQ(Evaluate(ease, std::nanf("")), 0.0f);
    }
}

TEST(Easing, FormulasMeetTheirEndsWithoutAJump) {
    // The pinned ends must agree with the formulas just inside them.
    for (const auto& e : Eases().entries) {
        const Ease ease = Ease(e.value);
        SCOPED_TRACE(std::string(e.name));
        // The tolerance leaves room for steep starts: a circular ease out rises like sqrt(2t),
        // already about 0.0045 at t = 1e-5.
        EXPECT_NEAR(Evaluate(ease, 1e-5f), 0.0f, 0.01f);
        EXPECT_NEAR(Evaluate(ease, 1.0f - 1e-5f), 1.0f, 0.01f);
    }
}

TEST(Easing, SymmetricInOutEasesPassHalfWayAtHalfTime) {
    for (Ease e : {Ease::Linear, Ease::InOutSine, Ease::InOutQuad, Ease::InOutCubic,
                   Ease::InOutQuart, Ease::InOutQuint, Ease::InOutExpo, Ease::InOutCirc,
                   Ease::InOutBack, Ease::InOutElastic, Ease::InOutBounce})
        EXPECT_NEAR(Evaluate(e, 0.5f), 0.5f, 1e-5f) << EnumName(e);
}

// One sample of an ease. Despite the type's name, t is not always 0.5.
struct Midpoint {
    Ease ease;
    float t, expected;
};

TEST(Easing, KnownValues) {
    // The rows follow from the formulas: InExpo at 0.5 is 2^-5 = 0.03125, and OutExpo is 1 minus
    // that. InBounce mirrors OutBounce: 1 - 0.765625 = 0.234375. InBack dips below zero before it
    // rises.
    const Midpoint cases[] = {
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InSine, 0.5f, 1.0f - std::sqrt(0.5f)},
        {Ease::OutSine, 0.5f, std::sqrt(0.5f)},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InCirc, 0.5f, 1.0f - std::sqrt(0.75f)},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::Linear, 0.3f, 0.3f},
    };
    for (const Midpoint& c : cases)
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f) << EnumName(c.ease);
}

TEST(Easing, BackAndElasticOvershoot) {
    // The extremes are searched over the inner samples, since the ends are pinned to 0 and 1 and
    // cannot show an overshoot.
    float maxBack = 0, minInBack = 0, maxElastic = 0;
    for (int i = 1; i < 100; ++i) {
        const float t = float(i) / 100.0f;
        maxBack = std::max(maxBack, Evaluate(Ease::OutBack, t));
        minInBack = std::min(minInBack, Evaluate(Ease::InBack, t));
        maxElastic = std::max(maxElastic, Evaluate(Ease::OutElastic, t));
    }
    EXPECT_GT(maxBack, 1.05f);
    EXPECT_LT(minInBack, -0.05f);
    EXPECT_GT(maxElastic, 1.1f);
}

TEST(Easing, NamesReadAsContentWritesThem) {
    for (const auto& e : Eases().entries) {
        auto parsed = EaseFromName(e.name);
        ASSERT_TRUE(parsed.has_value()) << e.name;
        EXPECT_EQ(int64_t(*parsed), e.value);
        EXPECT_EQ(EnumName(*parsed), e.name);
    }
    // Names are case sensitive, and an unknown or empty name gives no value rather than a default
    // ease.
    EXPECT_FALSE(EaseFromName("outquad").has_value());
    EXPECT_FALSE(EaseFromName("").has_value());

    Ease field = Ease::Linear;
    JsonReader r("test");
    ASSERT_TRUE(CodecOf<Ease>::Get().read(&field, Json("InOutBounce"), r)) << r.Error();
    EXPECT_EQ(field, Ease::InOutBounce);
    EXPECT_FALSE(CodecOf<Ease>::Get().read(&field, Json("Bouncy"), r));
}

}  // namespace
}  // namespace ih
