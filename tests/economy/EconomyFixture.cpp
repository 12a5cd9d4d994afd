/*
 * Registers TestCollecter for reflection without exposing any fields.
 */
#include "economy/EconomyFixture.hpp"

#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(ih::test::TestCollecter) {}
