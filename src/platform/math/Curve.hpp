// Keyframed float curves: cubic Hermite between keys, clamped outside the keys.
//
// Content writes a curve as {"keys": [{"time": 0, "value": 0, "inTangent": 0, "outTangent": 0},
// ...]} with keys in time order. Tangents are slopes (value per unit of time); a non-finite tangent
// holds the left key's value up to the next key (a step).
#pragma once

#include "platform/reflect/Reflect.hpp"

#include <vector>

namespace ih {

struct Keyframe {
    IH_RECORD(Keyframe)
public:
    float time = 0, value = 0, inTangent = 0, outTangent = 0;

    bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
    IH_RECORD(AnimationCurve)

public:
    std::vector<Keyframe> keys;  // in time order

    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {}

    // No keys: 0; one key: its value; before the first / after the last key: that key's value.
    float Evaluate(float time) const;

    bool Empty() const { return keys.empty(); }
    // Time of the last key (0 without keys).
    float EndTime() const { return keys.empty() ? 0.0f : keys.back().time; }
    // Inserts in time order; a key at the same time as an existing one replaces it.
    void AddKey(const Keyframe& key);

    // Flat tangents at both keys: the smoothstep 3s² − 2s³ between them.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    // A straight line: both tangents are the slope.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float v);
    // 0 → 1 → 0 over [0, 1] (keys at 0, 0.5 and 1, flat tangents): a weight that fades in and out.
    static AnimationCurve Hump();

    bool operator==(const AnimationCurve&) const = default;
};

}  // namespace ih
