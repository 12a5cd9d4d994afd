// A rectangle on the screen or in fractions of it: x, y of the bottom-left corner, width,
// height (screen convention: origin bottom-left, y up).
#pragma once

#include "platform/core/Math.hpp"
#include "platform/reflect/Reflect.hpp"

namespace ih {

struct ScreenRect {
    IH_RECORD(ScreenRect)

public:
    float x = 0, y = 0, width = 0, height = 0;

    // Left and bottom edges inside, right and top edges outside; nothing is inside a
    // rectangle of negative size.
    bool Contains(Vec2 p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    bool operator==(const ScreenRect&) const = default;
};

}  // namespace ih
