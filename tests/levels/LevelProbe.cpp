/*
 * Registers LevelProbe with the reflection system and lists no fields.
 */
#include "levels/LevelProbe.hpp"

#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(ih::test::LevelProbe) {}
