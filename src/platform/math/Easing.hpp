// Standard easing functions (Penner's set), as pure functions of normalised time.
//
// Every function maps t in [0, 1] to a progress that is 0 at t = 0 and 1 at t = 1; Back and
// Elastic leave [0, 1] in between (overshoot). `Evaluate(ease, t)` clamps t to [0, 1] and
// returns exactly 0 and 1 at the ends. Content writes eases by name ("OutQuad").
#pragma once

#include "platform/core/Math.hpp"
#include "platform/reflect/Enum.hpp"

#include <cmath>
#include <optional>
#include <string_view>

namespace ih {

// Each enumerator needs a case in Evaluate and an entry in the IH_ENUM list below. One without a
// case would run as linear.
enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

namespace easing {

// Sets how far the Back eases swing out: InBack dips to about -0.1 near t = 0.42, and OutBack
// peaks at about 1.1 near t = 0.58.
inline constexpr float BACK_OVERSHOOT = 1.70158f;
// InOutBack halves each of its two curves, which would halve the swing to 0.05; the larger
// constant brings it back to about 0.1.
inline constexpr float BACK_OVERSHOOT_IN_OUT = BACK_OVERSHOOT * 1.525f;

inline float Linear(float t) {
    return t;
}

inline float InSine(float t) {
    // A quarter of a cosine wave: slow at first, 0.293 at t = 0.5. OutSine is the same curve
    // turned round, 1 - InSine(1 - t).
    return 1.0f - std::cos(t * math::PI * 0.5f);
}
inline float OutSine(float t) {
    return std::sin(t * math::PI * 0.5f);
}
inline float InOutSine(float t) {
    return -0.5f * (std::cos(math::PI * t) - 1.0f);
}

inline float InQuad(float t) {
    return t * t;
}
inline float OutQuad(float t) {
    return t * (2.0f - t);
}
inline float InOutQuad(float t) {
    // Two half-size parabolas that meet at 0.5. The factor 2 comes from 0.5 * (2t)^2: t = 0.25
    // gives 0.125 and t = 0.75 gives 0.875.
    return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
}

inline float InCubic(float t) {
    return t * t * t;
}
inline float OutCubic(float t) {
    const float u = 1.0f - t;
    return 1.0f - u * u * u;
}
inline float InOutCubic(float t) {
    // The factor follows from 0.5 * (2t)^3 = 4t^3, so both halves give 0.5 at the middle. By the
    // same rule the fourth power takes 8 and the fifth takes 16.
    if (t < 0.5f) return 4.0f * t * t * t;
    const float u = 1.0f - t;
    return 1.0f - 4.0f * u * u * u;
}

inline float InQuart(float t) {
    return t * t * t * t;
}
inline float OutQuart(float t) {
    const float u = 1.0f - t;
    return 1.0f - u * u * u * u;
}
inline float InOutQuart(float t) {
    if (t < 0.5f) return 8.0f * t * t * t * t;
    const float u = 1.0f - t;
    return 1.0f - 8.0f * u * u * u * u;
}

inline float InQuint(float t) {
    return t * t * t * t * t;
}
inline float OutQuint(float t) {
    const float u = 1.0f - t;
    return 1.0f - u * u * u * u * u;
}
inline float InOutQuint(float t) {
    if (t < 0.5f) return 16.0f * t * t * t * t * t;
    const float u = 1.0f - t;
    return 1.0f - 16.0f * u * u * u * u * u;
}

// The exponential eases reach 2^-10 short of their end; the ends are pinned exactly.
inline float InExpo(float t) {
    return t <= 0.0f ? 0.0f : std::exp2(10.0f * (t - 1.0f));
}
inline float OutExpo(float t) {
    return t >= 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
}
inline float InOutExpo(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    // Both exponents are 0 at t = 0.5, so the halves join at 0.5. At t = 0.25 the first half gives
    // 0.5 * 2^-5 = 0.015625.
    return t < 0.5f ? 0.5f * std::exp2(20.0f * t - 10.0f)
                    : 1.0f - 0.5f * std::exp2(-20.0f * t + 10.0f);
}

inline float InCirc(float t) {
    // An arc of the unit circle: t = 0.6 gives 1 - sqrt(0.64) = 0.2. The fmax keeps the root from
    // turning into NaN when a direct caller passes t slightly above 1.
    return 1.0f - std::sqrt(std::fmax(0.0f, 1.0f - t * t));
}
inline float OutCirc(float t) {
    const float u = t - 1.0f;
    return std::sqrt(std::fmax(0.0f, 1.0f - u * u));
}
inline float InOutCirc(float t) {
    // Each half is a circle arc at half size. For t = 0.3 the root is sqrt(1 - 0.36) = 0.8, which
    // gives 0.1.
    if (t < 0.5f) return 0.5f * (1.0f - std::sqrt(std::fmax(0.0f, 1.0f - 4.0f * t * t)));
    const float u = 2.0f * t - 2.0f;
    return 0.5f * (std::sqrt(std::fmax(0.0f, 1.0f - u * u)) + 1.0f);
}

inline float InBack(float t) {
    const float s = BACK_OVERSHOOT;
    return t * t * ((s + 1.0f) * t - s);
}
inline float OutBack(float t) {
    const float s = BACK_OVERSHOOT;
    // u runs from -1 to 0, which turns InBack round so that the swing comes after the target is
    // passed.
    const float u = t - 1.0f;
    return 1.0f + u * u * ((s + 1.0f) * u + s);
}
inline float InOutBack(float t) {
    const float s = BACK_OVERSHOOT_IN_OUT;
    if (t < 0.5f) {
        const float u = 2.0f * t;
        return 0.5f * u * u * ((s + 1.0f) * u - s);
    }
    // The second half runs u from -1 to 0; the + 2 under the factor 0.5 lifts it so that it starts
    // at 0.5 and ends at 1.
    const float u = 2.0f * t - 2.0f;
    return 0.5f * (u * u * ((s + 1.0f) * u + s) + 2.0f);
}

// Period 0.3 (0.45 for InOut), amplitude 1.
inline float InElastic(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    const float p = 0.3f;
    // The quarter-period shift p / 4 puts the sine at -1 when t = 1, so the curve swings into
    // exactly 1. At t = 0 the formula would still leave about -0.0005, hence the pinned ends
    // above.
    return -std::exp2(10.0f * (t - 1.0f)) * std::sin((t - 1.0f - p / 4.0f) * (2.0f * math::PI) / p);
}
inline float OutElastic(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    const float p = 0.3f;
    return std::exp2(-10.0f * t) * std::sin((t - p / 4.0f) * (2.0f * math::PI) / p) + 1.0f;
}
inline float InOutElastic(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    const float p = 0.45f;
    // u runs from -1 to 1 and the envelope is largest at u = 0. There s is -1, so both branches
    // give 0.5 and join without a jump.
    const float u = 2.0f * t - 1.0f;
    const float s = std::sin((u - p / 4.0f) * (2.0f * math::PI) / p);
    if (u < 0.0f) return -0.5f * std::exp2(10.0f * u) * s;
    return 0.5f * std::exp2(-10.0f * u) * s + 1.0f;
}

inline float OutBounce(float t) {
    // Four parabolas of equal curvature. Since n = d * d, the first reaches exactly 1 at t = 1 /
    // d; each later one is centred between its two contacts and lifted so that it touches 1 at
    // both. The gaps below 1 shrink by a quarter each time: 0.25, 0.0625, 0.015625. For t = 0.5
    // the second applies: the offset is -0.125 / d, so the result is 0.015625 + 0.75 = 0.765625.
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}
inline float InBounce(float t) {
    return 1.0f - OutBounce(1.0f - t);
}
inline float InOutBounce(float t) {
    // Each half runs a whole bounce curve at double speed and half height; they meet at 0.5, where
    // InBounce has reached 1 and OutBounce starts from 0.
    return t < 0.5f ? 0.5f * InBounce(2.0f * t) : 0.5f * OutBounce(2.0f * t - 1.0f) + 0.5f;
}

}  // namespace easing

// Eased progress of `ease` at t (clamped to [0, 1]); exactly 0 at 0 and 1 at 1.
inline float Evaluate(Ease ease, float t) {
    // With both ends answered here, the functions below see only 0 < t < 1, so rounding at the
    // ends cannot leak into the result.
    if (!(t > 0.0f)) return 0.0f;  // also NaN
    if (t >= 1.0f) return 1.0f;
    using namespace easing;
    // There is no default label, so compilers that check enum switches can report an enumerator
    // without a case.
    switch (ease) {
        case Ease::Linear:
            return Linear(t);
        case Ease::InSine:
            return InSine(t);
        case Ease::OutSine:
            return OutSine(t);
        case Ease::InOutSine:
            return InOutSine(t);
        case Ease::InQuad:
            return InQuad(t);
        case Ease::OutQuad:
            return OutQuad(t);
        case Ease::InOutQuad:
            return InOutQuad(t);
        case Ease::InCubic:
            return InCubic(t);
        case Ease::OutCubic:
            return OutCubic(t);
        case Ease::InOutCubic:
            return InOutCubic(t);
        case Ease::InQuart:
            return InQuart(t);
        case Ease::OutQuart:
            return OutQuart(t);
        case Ease::InOutQuart:
            return InOutQuart(t);
        case Ease::InQuint:
            return InQuint(t);
        case Ease::OutQuint:
            return OutQuint(t);
        case Ease::InOutQuint:
            return InOutQuint(t);
        case Ease::InExpo:
            return InExpo(t);
        case Ease::OutExpo:
            return OutExpo(t);
        case Ease::InOutExpo:
            return InOutExpo(t);
        case Ease::InCirc:
            return InCirc(t);
        case Ease::OutCirc:
            return OutCirc(t);
        case Ease::InOutCirc:
            return InOutCirc(t);
        case Ease::InBack:
            return InBack(t);
        case Ease::OutBack:
            return OutBack(t);
        case Ease::InOutBack:
            return InOutBack(t);
        case Ease::InElastic:
            return InElastic(t);
        case Ease::OutElastic:
            return OutElastic(t);
        case Ease::InOutElastic:
            return InOutElastic(t);
        case Ease::InBounce:
            return InBounce(t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return InOutBounce(t);
    }
    return t;  // a value outside the names (from a save): linear
}

}  // namespace ih

// Repeats the enumerators in their declared order; change both lists together. It has to stand
// before EaseFromName, which looks names up in the enum.
IH_ENUM(ih::Ease, Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic,
        InOutCubic, InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo,
        InOutExpo, InCirc, OutCirc, InOutCirc, InBack, OutBack, InOutBack, InElastic, OutElastic,
        InOutElastic, InBounce, OutBounce, InOutBounce)

namespace ih {

// The ease of a name as content writes it ("InOutSine"); none for an unknown name.
inline std::optional<Ease> EaseFromName(std::string_view name) {
    // Left unset on purpose: it is read only after EnumFromName has reported success.
    Ease e;
    if (!EnumFromName(name, e)) return std::nullopt;
    return e;
}

}  // namespace ih
