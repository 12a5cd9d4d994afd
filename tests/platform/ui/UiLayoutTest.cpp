/*
 * Checks how rectangles, canvas scales and layout groups turn into positions, mostly with numbers
 * worked out by hand. The first two tests call the rectangle and scale calculations directly,
 * without an engine. The others build a tree under a canvas, run the UI layout and read back world
 * rectangles or corners. Changes to a tree are followed by another layout before the results are
 * read. Rectangles are given by their lower left corner and size, with y growing upwards.
 */
#include "platform/ui/Layout.hpp"
#include "platform/ui/UiTestSupport.hpp"

#include <cmath>

namespace ih::test {
namespace {

// Room for float rounding, far below one pixel.
constexpr float EPS = 1e-3f;

// The four checks are non-fatal, so a failure reports every wrong component, each labelled with
// `what`.
void ExpectRect(const UiRect& r, float x, float y, float w, float h, const std::string& what) {
    EXPECT_NEAR(r.x, x, EPS) << what;
    EXPECT_NEAR(r.y, y, EPS) << what;
    EXPECT_NEAR(r.width, w, EPS) << what;
    EXPECT_NEAR(r.height, h, EPS) << what;
}

// `localPosition` is where the pivot lands in the parent's space. `rect` is relative to that
// pivot, so a pivot in the lower left corner gives a rectangle that starts at (0, 0).
struct RectCase {
    const char* name;
    RectSpec spec;
    Vec2 localPosition;
    UiRect rect;
};

TEST(RectLayout, AnchorsPivotSizeDeltaAndAnchoredPosition) {
    // A 400 × 200 parent centred on its pivot.
    const UiRect parent{-200, -100, 400, 200};
    // The size is the anchored span plus sizeDelta, and the position is the pivot's point in that
    // span plus anchoredPosition. "top band": the span is 400 wide and 0 high, so the size is 400
    // - 40 by 0 + 60. The pivot's point (0, 100) moved by (0, -5) gives (0, 95). With the pivot at
    // half the width and the full height, the rectangle starts at (-180, -60).
    const RectCase cases[] = {
        {"centred",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {0, 0}},
         {0, 0},
         {-50, -25, 100, 50}},
        {"top-left corner",
         {{0, 1}, {0, 1}, {0, 1}, {80, 40}, {10, -10}},
         {-190, 90},
         {0, -40, 80, 40}},
        {"stretched with margins",
         {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0}},
         {0, 0},
         {-190, -90, 380, 180}},
        {"top band",
         {{0, 1}, {1, 1}, {0.5f, 1}, {-40, 60}, {0, -5}},
         {0, 95},
         {-180, -60, 360, 60}},
        {"bottom-right corner",
         {{1, 0}, {1, 0}, {1, 0}, {50, 50}, {-5, 5}},
         {195, -95},
         {-50, 0, 50, 50}},
        {"left half",
         {{0, 0}, {0.5f, 1}, {0, 0.5f}, {0, 0}, {0, 0}},
         {-200, 0},
         {0, -100, 200, 200}},
    };
    for (const RectCase& c : cases) {
        // A new transform for each case, so nothing carries over from the one before.
        RectTransform rt;
        rt.anchorMin = c.spec.anchorMin;
        rt.anchorMax = c.spec.anchorMax;
        rt.pivot = c.spec.pivot;
        rt.sizeDelta = c.spec.sizeDelta;
        rt.anchoredPosition = c.spec.anchoredPosition;
        Vec2 position;
        UiRect rect;
        ComputeRectLayout(rt, parent, position, rect);
        EXPECT_NEAR(position.x, c.localPosition.x, EPS) << c.name;
        EXPECT_NEAR(position.y, c.localPosition.y, EPS) << c.name;
        ExpectRect(rect, c.rect.x, c.rect.y, c.rect.width, c.rect.height, c.name);
    }
}

// With MatchWidthOrHeight, a `matchWeight` of 0 follows the width alone and 0.75 leans towards the
// height.
struct ScaleCase {
    const char* name;
    ScaleMode mode;
    ScreenMatchMode match;
    float matchWeight;
    float w, h, dpi;
    float expected;
};

TEST(CanvasScaling, ScaleFactorForEachMode) {
    // The reference size is 946 × 2048. On 1080 × 1920 the width ratio is about 1.142 and the
    // height ratio 0.9375. Expand takes the smaller one and Shrink the larger, while the 0.75
    // blend lands between them at about 0.985.
    const ScaleCase cases[] = {
        {"reference size", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::MatchWidthOrHeight,
         0.75f, 946, 2048, 96, 1},
        {"half size", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::MatchWidthOrHeight, 0.75f,
         473, 1024, 96, 0.5f},
        {"double size", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::MatchWidthOrHeight, 0.75f,
         1892, 4096, 96, 2},
        // log2 blend: 2^(0.25·log2(1080/946) + 0.75·log2(1920/2048))
        {"phone, match 0.75", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::MatchWidthOrHeight,
         0.75f, 1080, 1920, 420,
         std::exp2(0.25f * std::log2(1080.0f / 946) + 0.75f * std::log2(1920.0f / 2048))},
        {"width only", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::MatchWidthOrHeight, 0, 1080,
         1920, 420, 1080.0f / 946},
        {"expand", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::Expand, 0, 1080, 1920, 420,
         1920.0f / 2048},
        {"shrink", ScaleMode::ScaleWithScreenSize, ScreenMatchMode::Shrink, 0, 1080, 1920, 420,
         1080.0f / 946},
        {"constant pixel size", ScaleMode::ConstantPixelSize, ScreenMatchMode::MatchWidthOrHeight,
         0, 1080, 1920, 420, 2},
        {"physical points at 144 dpi", ScaleMode::ConstantPhysicalSize,
         ScreenMatchMode::MatchWidthOrHeight, 0, 1080, 1920, 144, 2},
    };
    for (const ScaleCase& c : cases) {
        CanvasScaler s;
        s.uiScaleMode = c.mode;
        s.screenMatchMode = c.match;
        s.matchWidthOrHeight = c.matchWeight;
        // Set for every case, yet "reference size" still expects 1: this factor must not leak into
        // the screen-size modes. "constant pixel size" expects exactly this value.
        s.scaleFactor = 2;
        EXPECT_NEAR(s.ComputeScale(c.w, c.h, c.dpi), c.expected, 1e-4f) << c.name;
    }
}

// Adds nothing to UiTest; it gives these tests a suite name of their own.
class UiLayoutTest : public UiTest {};

TEST_F(UiLayoutTest, ScaledCanvasPlacesElementsInScreenPixelsAndFollowsResizes) {
    SceneObject* canvas = MakeCanvas("HUD", 0, RenderMode::ScreenSpaceOverlay, true);
    SceneObject* badge =
        MakeRect(canvas, "Badge", {{1, 1}, {1, 1}, {1, 1}, {200, 100}, {-10, -10}});
    Ui().Layout();
    // The factor is read from the canvas rather than worked out here, so the check holds for
    // whatever the scaler is set to. The badge hangs by its upper right corner 10 units from the
    // screen's corner, so its left edge is 10 + 200 units from the right and its bottom 10 + 100
    // from the top, each times the factor.
    float s = canvas->GetComponent<Canvas>()->ScaleFactor();
    ExpectRect(badge->GetComponent<RectTransform>()->WorldRect(), 1080 - 210 * s, 1920 - 110 * s,
               200 * s, 100 * s, "1080 × 1920");

    // A window resized to half: the same layout at half the pixels.
    App::SetScreen(540, 960, 420);
    Ui().Layout();
    const float half = canvas->GetComponent<Canvas>()->ScaleFactor();
    // Halving both sides halves both ratios, and so their blend too.
    EXPECT_NEAR(half, s * 0.5f, 1e-4f);
    ExpectRect(badge->GetComponent<RectTransform>()->WorldRect(), 540 - 210 * half,
               960 - 110 * half, 200 * half, 100 * half, "540 × 960");
    // The root rectangle is the screen in canvas units.
    ExpectRect(canvas->GetComponent<RectTransform>()->rect(), -270 / half, -480 / half, 540 / half,
               960 / half, "root");
}

TEST_F(UiLayoutTest, NestedRectanglesAndScaleAroundThePivot) {
    SceneObject* canvas = MakeCanvas("Menu");
    SceneObject* panel = MakeRect(canvas, "Panel", At({0.5f, 0.5f}, {400, 400}, {100, 0}));
    SceneObject* inner = MakeRect(panel, "Inner", {{0, 0}, {1, 0}, {0.5f, 0}, {-40, 50}, {0, 20}});
    Ui().Layout();
    // Panel centred at (540 + 100, 960); inner: a 360 × 50 band 20 above the panel's bottom.
    ExpectRect(panel->GetComponent<RectTransform>()->WorldRect(), 440, 760, 400, 400, "panel");
    ExpectRect(inner->GetComponent<RectTransform>()->WorldRect(), 460, 780, 360, 50, "inner");

    // The transform's own scale shrinks the subtree around the panel's pivot.
    panel->GetTransform().SetLocalScale(Vec3(0.5f));
    Ui().Layout();
    ExpectRect(panel->GetComponent<RectTransform>()->WorldRect(), 540, 860, 200, 200,
               "scaled panel");
    // Inner's corner was 180 left of and 180 below the panel's pivot at (640, 960). At half scale
    // that becomes 90 each way, which gives (550, 870), and 360 × 50 shrinks to 180 × 25.
    ExpectRect(inner->GetComponent<RectTransform>()->WorldRect(), 550, 870, 180, 25,
               "scaled inner");
}

TEST_F(UiLayoutTest, MovingTheTransformMovesTheAnchoredPosition) {
    SceneObject* canvas = MakeCanvas("Menu");
    // Anchored to the canvas's lower left corner, which is the screen's origin, so the anchored
    // position and the world position are the same numbers.
    SceneObject* icon = MakeRect(canvas, "Icon", At({0, 0}, {50, 50}, {100, 100}));
    auto* rt = icon->GetComponent<RectTransform>();
    Ui().Layout();
    EXPECT_NEAR(icon->GetTransform().Position().x, 100, EPS);

    // A tween or a world-position set moves the Transform: the layout keeps the move.
    icon->GetTransform().SetPosition(Vec3(300, 250, 0));
    // The layout has to notice that the transform was moved and carry the move back into
    // anchoredPosition. If it just wrote its own position again, the icon would jump back to (100,
    // 100).
    Ui().Layout();
    EXPECT_NEAR(rt->anchoredPosition.x, 300, EPS);
    EXPECT_NEAR(rt->anchoredPosition.y, 250, EPS);
    EXPECT_NEAR(icon->GetTransform().Position().x, 300, EPS);

    // And the anchored position still drives it afterwards.
    rt->anchoredPosition = Vec2(10, 20);
    // After taking over a move, the layout must not mistake its own earlier result for a new one,
    // or this edit would be lost.
    Ui().Layout();
    EXPECT_NEAR(icon->GetTransform().Position().x, 10, EPS);
    EXPECT_NEAR(icon->GetTransform().Position().y, 20, EPS);
}

TEST_F(UiLayoutTest, OffsetsEditTheCornersRelativeToTheAnchors) {
    SceneObject* canvas = MakeCanvas("Menu");
    SceneObject* area = MakeRect(canvas, "Area", Stretch());
    auto* rt = area->GetComponent<RectTransform>();
    // Each setter must leave the opposite corner in place. The two together cut 270 off the bottom
    // and 30 off the right, which leaves 1080 - 30 by 1920 - 270.
    rt->SetOffsetMin(Vec2(0, 270));
    rt->SetOffsetMax(Vec2(-30, 0));
    EXPECT_EQ(rt->OffsetMin(), Vec2(0, 270));
    EXPECT_EQ(rt->OffsetMax(), Vec2(-30, 0));
    // The rectangle is known before any layout ran.
    ExpectRect(rt->rect(), -525, -825, 1050, 1650, "area");
    Ui().Layout();
    // The same size as before the layout, now measured from the screen's origin instead of the
    // pivot.
    ExpectRect(rt->WorldRect(), 0, 270, 1050, 1650, "laid out");
}

TEST_F(UiLayoutTest, VerticalLayoutStacksChildrenFromTheTop) {
    SceneObject* canvas = MakeCanvas("Menu");
    SceneObject* column = MakeRect(canvas, "Column", {{0, 0}, {0, 0}, {0, 0}, {300, 400}, {0, 0}});
    auto& layout = column->AddComponent<VerticalLayoutGroup>();
    layout.padding = {10, 10, 20, 20};
    layout.spacing = 5;
    const float heights[] = {50, 60, 70};
    std::vector<SceneObject*> rows;
    for (float h : heights)
        rows.push_back(MakeRect(column, "Row", At({0.5f, 0.5f}, {120, h})));
    // An inactive child must take no space. If it were counted, its height of 500 would push the
    // centred block further down out of place.
    SceneObject* hidden = MakeRect(column, "Hidden", At({0.5f, 0.5f}, {120, 500}));
    hidden->SetActive(false);
    Ui().Layout();
    // Tops at 20, 75 and 140 below the column's top (400); full inner width 280.
    const float tops[] = {20, 75, 140};
    // Each top is the one before plus that row's height and the spacing: 20, 20 + 50 + 5 = 75, 75
    // + 60 + 5 = 140. The rows were made 120 wide, and the group widens them to 300 - 2 · 10.
    for (size_t i = 0; i < rows.size(); ++i)
        ExpectRect(rows[i]->GetComponent<RectTransform>()->WorldRect(), 10,
                   400 - tops[i] - heights[i], 280, heights[i], "row " + std::to_string(i));

    // A centred block of children keeping their own width.
    layout.childAlignment = TextAnchor::MiddleCenter;
    layout.childForceExpandWidth = false;
    for (SceneObject* r : rows)
        Destroy(r);
    // Lets the destruction take effect, so that the old rows no longer count when the new ones are
    // laid out.
    Step();
    // These pointers belong to destroyed rows and must not be used again.
    rows.clear();
    for (float h : heights)
        rows.push_back(MakeRect(column, "Row", At({0.5f, 0.5f}, {120, h})));
    Ui().Layout();
    // The block is 190 high in an inner height of 400 - 2 · 20 = 360, so 85 stays free above it.
    // The first row's top is 105 below the column's top, and its lower edge is at 400 - 105 - 50 =
    // 245.
    const float total = 50 + 60 + 70 + 2 * 5;
    ExpectRect(rows[0]->GetComponent<RectTransform>()->WorldRect(), 10 + (280 - 120) / 2.0f,
               400 - (20 + (360 - total) / 2) - 50, 120, 50, "centred first row");
}

// `count` is the number given to the constraint, while `columns` and `rows` are the grid expected
// for seven cells.
struct GridCase {
    const char* name;
    GridConstraint constraint;
    int count;
    int columns, rows;
};

TEST_F(UiLayoutTest, GridLayoutFillsRowsOfCells) {
    // Flexible fits what the inner width of 330 holds: three cells need 3 · 100 + 2 · 10 = 320,
    // four would need 430. A fixed count sets one side, and the other is 7 / 2 rounded up, which
    // is 4.
    const GridCase cases[] = {
        {"flexible", GridConstraint::Flexible, 0, 3, 3},
        {"two columns", GridConstraint::FixedColumnCount, 2, 2, 4},
        {"two rows", GridConstraint::FixedRowCount, 2, 4, 2},
    };
    for (const GridCase& c : cases) {
        SceneObject* canvas = MakeCanvas(c.name);
        SceneObject* grid = MakeRect(canvas, "Grid", {{0, 0}, {0, 0}, {0, 0}, {350, 500}, {0, 0}});
        auto& layout = grid->AddComponent<GridLayoutGroup>();
        layout.padding = {10, 10, 10, 10};
        layout.cellSize = Vec2(100, 80);
        layout.spacing = Vec2(10, 6);
        layout.constraint = c.constraint;
        layout.constraintCount = c.count;
        std::vector<SceneObject*> cells;
        // The cells ask for 5 × 5, so the expected 100 × 80 can come from cellSize alone.
        for (int i = 0; i < 7; ++i)
            cells.push_back(MakeRect(grid, "Cell", At({0.5f, 0.5f}, {5, 5})));
        Ui().Layout();
        int columns = 0, rows = 0;
        layout.GridSize(grid->GetComponent<RectTransform>()->rect(), 7, columns, rows);
        EXPECT_EQ(columns, c.columns) << c.name;
        EXPECT_EQ(rows, c.rows) << c.name;
        // Cell 4: column 4 % columns, row 4 / columns, from the upper left.
        const int cx = 4 % c.columns, cy = 4 / c.columns;
        // One step is a cell plus its spacing: 110 across and 86 down. With two columns cell 4 is
        // in column 0 of row 2, so its lower edge is at 500 - 10 - 172 - 80 = 238.
        ExpectRect(cells[4]->GetComponent<RectTransform>()->WorldRect(), 10 + float(cx) * 110,
                   500 - 10 - float(cy) * 86 - 80, 100, 80, c.name);
        // Removes this case's tree before the next case builds its own.
        Destroy(canvas);
        Step();
    }
}

TEST_F(UiLayoutTest, WorldCanvasKeepsItsTransformAndLaysOutInItsUnits) {
    SceneObject* canvas = MakeCanvas("Label", 0, RenderMode::WorldSpace);
    canvas->GetTransform().SetPosition(Vec3(5, 2, 3));
    canvas->GetTransform().SetLocalScale(Vec3(0.01f));
    canvas->GetComponent<RectTransform>()->sizeDelta = Vec2(200, 100);
    SceneObject* corner = MakeRect(canvas, "Corner", {{1, 1}, {1, 1}, {1, 1}, {20, 10}, {0, 0}});
    Ui().Layout();
    // For a world canvas the layout must not place or scale the root, as it does for one that
    // fills the screen.
    EXPECT_EQ(canvas->GetTransform().Position(), Vec3(5, 2, 3));
    // Index 0 is the lower left corner and index 2 the upper right. Corner starts 100 - 20 = 80
    // units right of the canvas centre, which at a scale of 0.01 is 0.8.
    Vec3 c[4];
    corner->GetComponent<RectTransform>()->GetWorldCorners(c);
    EXPECT_NEAR(c[2].x, 5 + 1.0f, 1e-4f);  // upper right of the canvas: 100 units × 0.01 right
    EXPECT_NEAR(c[2].y, 2 + 0.5f, 1e-4f);
    EXPECT_NEAR(c[0].x, 5 + 0.8f, 1e-4f);
}

}  // namespace
}  // namespace ih::test
