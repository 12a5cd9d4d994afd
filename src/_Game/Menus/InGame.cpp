#include "_Game/Menus/InGame.hpp"

#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(Menus::InGame) {}
