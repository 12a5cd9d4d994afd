/*
 * Registers the min and max fields of both ranges for reflection and makes a new draw each time a
 * value is asked for.
 */
#include "core/MinMax.hpp"

#include "platform/math/Random.hpp"
#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(MinMaxFloat) {
    t.Field("min", &MinMaxFloat::min);
    t.Field("max", &MinMaxFloat::max);
}

IH_TYPE(MinMaxInt) {
    t.Field("min", &MinMaxInt::min);
    t.Field("max", &MinMaxInt::max);
}

float MinMaxFloat::value() const {
    return ih::Random::Range(min, max);
}

int MinMaxInt::value() const {
    return ih::Random::Range(min, max);
}
