/*
 * Gives reflection the four fields of ScreenRect, each under its own member name.
 */
#include "platform/input/ScreenRect.hpp"

#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(ih::ScreenRect) {
    t.Field("x", &ih::ScreenRect::x);
    t.Field("y", &ih::ScreenRect::y);
    t.Field("width", &ih::ScreenRect::width);
    t.Field("height", &ih::ScreenRect::height);
}
