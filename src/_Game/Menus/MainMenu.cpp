#include "_Game/Menus/MainMenu.hpp"

#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(Menus::MainMenu) {}
