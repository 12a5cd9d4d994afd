// UI canvases and rectangles.
//
// A canvas is the root of a UI tree. Screen-space canvases (overlay, or drawn through a
// camera) cover the screen: their root rectangle is the screen divided by the canvas
// scale, and world positions of their elements are screen pixels (origin bottom-left,
// y up). World-space canvases stand in the scene at their transform.
//
// A RectTransform beside an object's Transform holds anchors, pivot, size delta and
// anchored position. The UI layout (each frame, before rendering) writes the resulting
// local position into the Transform; the Transform's rotation and scale stay the object's
// own (animations scale and spin around the pivot). Moving the Transform of a UI element
// directly (tweens, setting its world position) works too: the next layout turns the
// move into a change of the anchored position.
#pragma once

#include "platform/reflect/Enum.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"

namespace ih {

// Where content sits in a rectangle (text, layout groups).
enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8
};

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
    IH_CLASS(Canvas, Component)

public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;              // higher draws later (on top) among canvases of a kind
    bool overrideSorting = false;      // a nested canvas sorted on its own instead of in place
    Ref<Camera> worldCamera;           // camera mode: drawn only while this camera is enabled
    int additionalShaderChannels = 0;  // extra vertex channels asked for (bit mask)

    // The outermost enabled canvas above (or this one).
    Canvas* RootCanvas() const;
    bool IsRootCanvas() const { return RootCanvas() == this; }
    bool IsScreenSpace() const { return renderMode != RenderMode::WorldSpace; }
    // Canvas units to screen pixels (world canvases: the scaler's dynamic pixels per unit).
    float ScaleFactor() const;

    void OnEnable() override;
    void OnDisable() override;
};

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };
enum class PhysicalUnit { Centimeters = 0, Millimeters = 1, Inches = 2, Points = 3, Picas = 4 };

// How a screen-space canvas scales with the screen. Without one the scale is 1.
class CanvasScaler : public Component {
    IH_CLASS(CanvasScaler, Component)

public:
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    float scaleFactor = 1;
    Vec2 referenceResolution{946, 2048};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.75f;  // 0: follow the width, 1: the height (log-space blend)
    PhysicalUnit physicalUnit = PhysicalUnit::Points;
    float fallbackScreenDPI = 96;
    float defaultSpriteDPI = 96;
    float referencePixelsPerUnit = 100;
    float dynamicPixelsPerUnit = 1;  // world canvases: glyph pixels per canvas unit

    float ComputeScale(float screenWidth, float screenHeight, float dpi) const;
};

// Alpha, interactability and touch blocking for an element and everything below it.
class CanvasGroup : public Component {
    IH_CLASS(CanvasGroup, Component)

public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;  // false: the UI hit test passes through the subtree
    bool ignoreParentGroups = false;
};

struct UiRect {
    float x = 0, y = 0, width = 0, height = 0;  // lower-left corner and size
    Vec2 Min() const { return {x, y}; }
    Vec2 Max() const { return {x + width, y + height}; }
    Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vec2 Size() const { return {width, height}; }
    bool Contains(const Vec2& p) const {
        return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height;
    }
    bool operator==(const UiRect&) const = default;
};

class RectTransform : public Component {
    IH_CLASS(RectTransform, Component)

public:
    Vec2 anchorMin{0.5f, 0.5f};  // fractions of the parent rectangle
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};       // fractions of this rectangle
    Vec2 sizeDelta{100, 100};     // size minus the anchors' span
    Vec2 anchoredPosition{0, 0};  // pivot relative to the anchors' reference point

    // The rectangle in local space, relative to the pivot (x = −pivot.x × width, …),
    // from the current anchors and the parent's rectangle.
    UiRect rect() const;
    Vec2 Size() const { return rect().Size(); }
    // Lower-left and upper-right corners relative to the anchors.
    Vec2 OffsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    Vec2 OffsetMax() const { return anchoredPosition + sizeDelta * (Vec2(1) - pivot); }
    void SetOffsetMin(const Vec2& v);
    void SetOffsetMax(const Vec2& v);
    // Corners in world space (screen pixels under a screen-space canvas): lower-left,
    // upper-left, upper-right, lower-right.
    void GetWorldCorners(Vec3 corners[4]) const;
    // Axis-aligned bounds of the world corners.
    UiRect WorldRect() const;
    // Whether a screen point falls inside the (possibly rotated) rectangle.
    bool ContainsScreenPoint(const Vec2& screen) const;
    // The nearest RectTransform above (objects without one pass their parent's through).
    RectTransform* ParentRect() const;

    // Places the Transform where the layout will, so moves made before the first layout
    // (a pooled icon set at a world position) count as moves.
    void Awake() override;

private:
    friend class UiSystem;
    // The local position the layout last wrote: a Transform moved since (a tween, a
    // world-position set) moves the anchored position by as much.
    Vec2 _laidPosition{0, 0};
    bool _laid = false;
};

// Layout of one rectangle inside its parent's rectangle (both relative to their pivots):
// the local position of its pivot and its own rectangle.
void ComputeRectLayout(const RectTransform& rt, const UiRect& parentRect, Vec2& localPosition,
                       UiRect& rect);
// Whether the screen point `p` lies in `rect`, given in the space `toWorld` maps to the
// screen (its 2D part); false when that space is scaled to nothing.
bool RectContainsScreenPoint(const Mat4& toWorld, const UiRect& rect, const Vec2& p);

}  // namespace ih

IH_ENUM(ih::TextAnchor, UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
        LowerLeft, LowerCenter, LowerRight)
IH_ENUM(ih::RenderMode, ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace)
IH_ENUM(ih::ScaleMode, ConstantPixelSize, ScaleWithScreenSize, ConstantPhysicalSize)
IH_ENUM(ih::ScreenMatchMode, MatchWidthOrHeight, Expand, Shrink)
IH_ENUM(ih::PhysicalUnit, Centimeters, Millimeters, Inches, Points, Picas)
