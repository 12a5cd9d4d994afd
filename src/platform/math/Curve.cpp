/*
 * Samples keyed float curves and builds a few common ones. Evaluate and AddKey both binary-search
 * the key list, so both need it sorted by time; AddKey keeps that order, while the constructor
 * takes the keys as given. The factories return one to three keys whose tangents draw the wanted
 * shape through the same Hermite formula.
 */
#include "platform/math/Curve.hpp"

#include "platform/reflect/TypeBuilder.hpp"

#include <algorithm>
#include <cmath>

IH_TYPE(ih::Keyframe) {
    t.Field("time", &ih::Keyframe::time);
    t.Field("value", &ih::Keyframe::value);
    t.Field("inTangent", &ih::Keyframe::inTangent);
    t.Field("outTangent", &ih::Keyframe::outTangent);
}

IH_TYPE(ih::AnimationCurve) {
    t.Field("keys", &ih::AnimationCurve::keys);
}

namespace ih {

float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0.0f;
    if (!(time > keys.front().time)) return keys.front().value;  // also NaN
    if (time >= keys.back().time) return keys.back().value;
    // First key strictly after `time`; there is one, and one before it.
    auto it = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& a = *(it - 1);
    const Keyframe& b = *it;
    const float dt = b.time - a.time;
    // Only the two tangents that face this segment decide whether it is a step; a.inTangent and
    // b.outTangent belong to its neighbours.
    if (!(dt > 0.0f) || !std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
    const float s = (time - a.time) / dt;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    // The basis works in s, so the slopes per unit of time are scaled by dt. Linear(0, 0, 2, 10)
    // at time 0.5 has s = 0.25 and slope 5: 0.9375 from the tangents plus 1.5625 from the values
    // gives 2.5.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

void AnimationCurve::AddKey(const Keyframe& key) {
    auto it = std::lower_bound(keys.begin(), keys.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != keys.end() && it->time == key.time)
        *it = key;
    else
        keys.insert(it, key);
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    // Two keys at one time would leave no segment, and the slope in Linear would divide by zero; a
    // single key holds the end value.
    if (t0 == t1) return AnimationCurve({{t0, v1, 0, 0}});
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({{t0, v1, 0, 0}});
    const float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    if (t0 == t1) return AnimationCurve({{t0, v, 0, 0}});
    return AnimationCurve({{t0, v, 0, 0}, {t1, v, 0, 0}});
}

AnimationCurve AnimationCurve::Hump() {
    return AnimationCurve({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}});
}

}  // namespace ih
