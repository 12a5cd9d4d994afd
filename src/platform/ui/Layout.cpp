/*
 * Computes positions and sizes for the children of a layout group and writes them into their
 * RectTransforms. Arrange measures the whole block of children, aligns that block inside the
 * padded rectangle, then walks the children in order and hands each slot to Place. Slots are
 * measured from the parent's upper-left corner with y downwards until Place converts them to
 * anchor and pivot terms. No state is kept between calls.
 */
#include "platform/ui/Layout.hpp"

#include "platform/reflect/TypeBuilder.hpp"

#include <algorithm>
#include <cmath>

IH_TYPE(ih::RectOffset) {
    t.Field("left", &ih::RectOffset::left);
    t.Field("right", &ih::RectOffset::right);
    t.Field("top", &ih::RectOffset::top);
    t.Field("bottom", &ih::RectOffset::bottom);
}
IH_TYPE(ih::LayoutGroup) {
    t.Field("padding", &ih::LayoutGroup::padding);
    t.Field("childAlignment", &ih::LayoutGroup::childAlignment);
}
IH_TYPE(ih::VerticalLayoutGroup) {
    t.Field("spacing", &ih::VerticalLayoutGroup::spacing);
    t.Field("childControlWidth", &ih::VerticalLayoutGroup::childControlWidth);
    t.Field("childControlHeight", &ih::VerticalLayoutGroup::childControlHeight);
    t.Field("childForceExpandWidth", &ih::VerticalLayoutGroup::childForceExpandWidth);
    t.Field("childForceExpandHeight", &ih::VerticalLayoutGroup::childForceExpandHeight);
}
IH_TYPE(ih::GridLayoutGroup) {
    t.Field("cellSize", &ih::GridLayoutGroup::cellSize);
    t.Field("spacing", &ih::GridLayoutGroup::spacing);
    t.Field("constraint", &ih::GridLayoutGroup::constraint);
    t.Field("constraintCount", &ih::GridLayoutGroup::constraintCount);
}

namespace ih {
namespace {

// Offset of a block of `size` inside `available` for an alignment index 0 (start),
// 1 (middle) or 2 (end).
float Align(int index, float available, float size) {
    // An oversized block gives a negative offset: middle overflows both sides equally, end
    // overflows at the start side.
    if (index == 1) return (available - size) * 0.5f;
    if (index == 2) return available - size;
    return 0;
}

// Puts a child's rectangle at (x, y) from the parent's upper-left corner (y downwards).
void Place(RectTransform& child, float x, float y, float w, float h) {
    child.anchorMin = child.anchorMax = Vec2(0, 1);
    child.sizeDelta = Vec2(w, h);
    // The anchored position locates the pivot, and y is negated because the transform's y runs
    // upwards. A 100 by 40 child with pivot (0.5, 0.5) placed at (10, 20) gets (60, -40).
    child.anchoredPosition = Vec2(x + child.pivot.x * w, -(y + (1.0f - child.pivot.y) * h));
}

}  // namespace

void VerticalLayoutGroup::Arrange(const UiRect& rect, const std::vector<RectTransform*>& children) {
    const size_t n = children.size();
    if (n == 0) return;
    const float innerW = rect.width - padding.left - padding.right;
    const float innerH = rect.height - padding.top - padding.bottom;
    const bool shareHeight = childControlHeight && childForceExpandHeight;
    const bool fillWidth = childControlWidth && childForceExpandWidth;
    // Gaps come off before the split: 320 high, 3 children and spacing 10 give (320 - 20) / 3 =
    // 100 each. The early return for no children keeps this from dividing by zero.
    const float shared = (innerH - spacing * float(n - 1)) / float(n);
    float total = spacing * float(n - 1);
    for (RectTransform* c : children)
        total += shareHeight ? shared : c->sizeDelta.y;
    // Relies on TextAnchor being numbered row by row with three columns: value 5 is row 1, column
    // 2.
    const int row = int(childAlignment) / 3, column = int(childAlignment) % 3;
    float y = padding.top + Align(row, innerH, total);
    for (RectTransform* c : children) {
        // Place writes this height back to sizeDelta, so a height that is not shared survives
        // repeated layouts unchanged.
        const float h = shareHeight ? shared : c->sizeDelta.y;
        const float w = fillWidth ? innerW : c->sizeDelta.x;
        Place(*c, padding.left + Align(column, innerW, w), y, w, h);
        y += h + spacing;
    }
}

void GridLayoutGroup::GridSize(const UiRect& rect, int count, int& columns, int& rows) const {
    const float innerW = rect.width - padding.left - padding.right;
    count = std::max(count, 0);
    switch (constraint) {
        case GridConstraint::FixedColumnCount:
            columns = std::max(1, constraintCount);
            break;
        case GridConstraint::FixedRowCount: {
            rows = std::max(1, constraintCount);
            columns = std::max(1, (count + rows - 1) / rows);
            // Children fill row by row, so the column count may need fewer rows than asked: 5
            // children with 4 rows give 2 columns and then 3 rows.
            rows = count > 0 ? std::min(rows, (count + columns - 1) / columns) : 0;
            return;
        }
        case GridConstraint::Flexible: {
            const float step = cellSize.x + spacing.x;
            // The last column needs no gap after it, hence the extra spacing: width 320, cells of
            // 100 and spacing 10 give 330 / 110 = 3. The small addend stops rounding from losing a
            // column that fits exactly.
            columns =
                step > 0 ? std::max(1, int(std::floor((innerW + spacing.x + 1e-3f) / step))) : 1;
            break;
        }
    }
    // Columns beyond the child count would widen the block that Arrange aligns. With no children
    // this leaves 1 column and 0 rows.
    columns = std::max(1, std::min(columns, std::max(count, 1)));
    rows = (count + columns - 1) / columns;
}

void GridLayoutGroup::Arrange(const UiRect& rect, const std::vector<RectTransform*>& children) {
    const int n = int(children.size());
    if (n == 0) return;
    int columns = 1, rows = 1;
    GridSize(rect, n, columns, rows);
    const float innerW = rect.width - padding.left - padding.right;
    const float innerH = rect.height - padding.top - padding.bottom;
    const float blockW = float(columns) * cellSize.x + float(columns - 1) * spacing.x;
    const float blockH = float(rows) * cellSize.y + float(rows - 1) * spacing.y;
    const int row = int(childAlignment) / 3, column = int(childAlignment) % 3;
    const float x0 = padding.left + Align(column, innerW, blockW);
    const float y0 = padding.top + Align(row, innerH, blockH);
    for (int i = 0; i < n; ++i) {
        // A partly filled last row starts at the block's left edge; it is not aligned on its own.
        const int cx = i % columns, cy = i / columns;
        Place(*children[size_t(i)], x0 + float(cx) * (cellSize.x + spacing.x),
              y0 + float(cy) * (cellSize.y + spacing.y), cellSize.x, cellSize.y);
    }
}

}  // namespace ih
