// Layout groups: place the active child rectangles of their object during the UI layout.
// They drive their children's anchors (top-left), anchored position and, where they
// control it, size delta.
#pragma once

#include "platform/ui/Canvas.hpp"

#include <vector>

namespace ih {

struct RectOffset {
    IH_RECORD(RectOffset)
public:
    float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component {
    IH_ABSTRACT_CLASS(LayoutGroup, Component)

public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Places `children` (active, with a RectTransform, in sibling order) inside `rect`.
    virtual void Arrange(const UiRect& rect, const std::vector<RectTransform*>& children) = 0;
};

// Children top to bottom.
class VerticalLayoutGroup : public LayoutGroup {
    IH_CLASS(VerticalLayoutGroup, LayoutGroup)

public:
    float spacing = 0;
    bool childControlWidth = true;    // with childForceExpandWidth: children fill the width
    bool childControlHeight = false;  // with childForceExpandHeight: the height is shared equally
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = false;

    void Arrange(const UiRect& rect, const std::vector<RectTransform*>& children) override;
};

enum class GridConstraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

// Children in cells of one size, row by row from the upper left.
class GridLayoutGroup : public LayoutGroup {
    IH_CLASS(GridLayoutGroup, LayoutGroup)

public:
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    GridConstraint constraint = GridConstraint::Flexible;
    int constraintCount = 2;

    void Arrange(const UiRect& rect, const std::vector<RectTransform*>& children) override;
    // Columns and rows for `count` children in `rect`.
    void GridSize(const UiRect& rect, int count, int& columns, int& rows) const;
};

}  // namespace ih

IH_ENUM(ih::GridConstraint, Flexible, FixedColumnCount, FixedRowCount)
