/*
 * Registers the level content type with reflection; it adds no fields.
 */
#include "levels/BasicSceneLevel.hpp"

#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(Game::BasicSceneLevel) {}
