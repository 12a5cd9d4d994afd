// Authored ranges that give a random value inside themselves.
#pragma once

#include "platform/reflect/Reflect.hpp"

struct MinMaxFloat {
    IH_RECORD(MinMaxFloat)
public:
    float min = 0;
    float max = 0;

    MinMaxFloat() = default;
    MinMaxFloat(float newMin, float newMax) : min(newMin), max(newMax) {}
    // Uniform in [min, max] from the shared random generator.
    float value() const;
};

struct MinMaxInt {
    IH_RECORD(MinMaxInt)
public:
    int min = 0;
    int max = 0;

    MinMaxInt() = default;
    MinMaxInt(int newMin, int newMax) : min(newMin), max(newMax) {}
    // Uniform in [min, max − 1] from the shared random generator; min when max <= min.
    int value() const;
};
