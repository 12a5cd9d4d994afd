/*
 * Works out canvas scale, resolves anchored rectangles and tests points against them. A size query
 * climbs from a rectangle through its parents to the root, where an enabled screen-space canvas
 * supplies the screen size divided by its scale; ComputeRectLayout then resolves each level on the
 * way back down. Results are not cached, so each query reflects the current fields and costs more
 * the deeper the element sits. World-space queries combine that rectangle with the Transform,
 * whose position is written separately, first in Awake and later by the layout.
 */
#include "platform/ui/Canvas.hpp"

#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/ui/UiSystem.hpp"

#include <cmath>

// The field name is a separate string, so renaming a member leaves its registered name unchanged.
IH_TYPE(ih::Canvas) {
    t.Field("renderMode", &ih::Canvas::renderMode);
    t.Field("sortingOrder", &ih::Canvas::sortingOrder);
    t.Field("overrideSorting", &ih::Canvas::overrideSorting);
    t.Field("worldCamera", &ih::Canvas::worldCamera);
    t.Field("additionalShaderChannels", &ih::Canvas::additionalShaderChannels);
}
IH_TYPE(ih::CanvasScaler) {
    t.Field("uiScaleMode", &ih::CanvasScaler::uiScaleMode);
    t.Field("scaleFactor", &ih::CanvasScaler::scaleFactor);
    t.Field("referenceResolution", &ih::CanvasScaler::referenceResolution);
    t.Field("screenMatchMode", &ih::CanvasScaler::screenMatchMode);
    t.Field("matchWidthOrHeight", &ih::CanvasScaler::matchWidthOrHeight);
    t.Field("physicalUnit", &ih::CanvasScaler::physicalUnit);
    t.Field("fallbackScreenDPI", &ih::CanvasScaler::fallbackScreenDPI);
    t.Field("defaultSpriteDPI", &ih::CanvasScaler::defaultSpriteDPI);
    t.Field("referencePixelsPerUnit", &ih::CanvasScaler::referencePixelsPerUnit);
    t.Field("dynamicPixelsPerUnit", &ih::CanvasScaler::dynamicPixelsPerUnit);
}
IH_TYPE(ih::CanvasGroup) {
    t.Field("alpha", &ih::CanvasGroup::alpha);
    t.Field("interactable", &ih::CanvasGroup::interactable);
    t.Field("blocksRaycasts", &ih::CanvasGroup::blocksRaycasts);
    t.Field("ignoreParentGroups", &ih::CanvasGroup::ignoreParentGroups);
}
// The layout's own bookkeeping, _laidPosition and _laid, is not registered here.
IH_TYPE(ih::RectTransform) {
    t.Field("anchorMin", &ih::RectTransform::anchorMin);
    t.Field("anchorMax", &ih::RectTransform::anchorMax);
    t.Field("pivot", &ih::RectTransform::pivot);
    t.Field("sizeDelta", &ih::RectTransform::sizeDelta);
    t.Field("anchoredPosition", &ih::RectTransform::anchoredPosition);
}

namespace ih {

// --- canvas ----------------------------------------------------------------------------

Canvas* Canvas::RootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    // Climbs to the very top instead of stopping at the first hit, so the last enabled canvas
    // found wins and disabled ones are skipped. With no enabled canvas above, the result is this
    // one, even if it is itself disabled.
    for (const Transform* t = GetTransform().Parent(); t; t = t->Parent())
        if (Canvas* c = t->Owner().GetComponent<Canvas>(); c && c->IsEnabled()) root = c;
    return root;
}

float Canvas::ScaleFactor() const {
    const Canvas* root = RootCanvas();
    // Only the root's scaler counts; one on a nested canvas has no effect, and a disabled one is
    // treated as absent.
    const CanvasScaler* scaler = root->GetComponent<CanvasScaler>();
    if (scaler && !scaler->IsEnabled()) scaler = nullptr;
    if (!root->IsScreenSpace())
        return scaler ? std::max(scaler->dynamicPixelsPerUnit, 1e-4f) : 1.0f;
    return scaler ? scaler->ComputeScale(float(App::ScreenWidth()), float(App::ScreenHeight()),
                                         App::ScreenDpi())
                  : 1.0f;
}

void Canvas::OnEnable() {
    UiSystem::Get().Register(this);
}
void Canvas::OnDisable() {
    // Find may return null, in which case there is nothing to unregister from.
    if (UiSystem* ui = UiSystem::Find()) ui->Unregister(this);
}

float CanvasScaler::ComputeScale(float w, float h, float dpi) const {
    float s = 1;
    switch (uiScaleMode) {
        case ScaleMode::ConstantPixelSize:
            s = scaleFactor;
            break;
        case ScaleMode::ScaleWithScreenSize: {
            const float rw = std::max(referenceResolution.x, 1.0f),
                        rh = std::max(referenceResolution.y, 1.0f);
            // Both sides are kept at 1 or more, so the division and the logarithms below stay
            // finite. Example: a 1892 x 2048 screen with a 946 x 2048 reference gives sw = 2, sh =
            // 1. A match of 0.75 then yields 2^0.25, about 1.19.
            const float sw = std::max(w, 1.0f) / rw, sh = std::max(h, 1.0f) / rh;
            switch (screenMatchMode) {
                case ScreenMatchMode::MatchWidthOrHeight: {
                    // Blended in log space, so 0.5 between a half and a double gives 1.
                    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
                    s = std::exp2(std::log2(sw) * (1 - m) + std::log2(sh) * m);
                    break;
                }
                case ScreenMatchMode::Expand:
                    // The smaller ratio leaves the canvas at least as large as the reference on
                    // both axes: 1892 x 2048 units in the example above.
                    s = std::min(sw, sh);
                    break;
                case ScreenMatchMode::Shrink:
                    // The larger ratio keeps the canvas within the reference on both axes: 946 x
                    // 1024 units in the same example.
                    s = std::max(sw, sh);
                    break;
            }
            break;
        }
        case ScaleMode::ConstantPhysicalSize: {
            const float screenDpi = dpi > 0 ? dpi : fallbackScreenDPI;
            // Units per inch, so the quotient below is pixels per unit: 144 dpi with points gives
            // 144 / 72 = 2.
            float target = 72;
            switch (physicalUnit) {
                case PhysicalUnit::Centimeters:
                    target = 2.54f;
                    break;
                case PhysicalUnit::Millimeters:
                    target = 25.4f;
                    break;
                case PhysicalUnit::Inches:
                    target = 1;
                    break;
                case PhysicalUnit::Points:
                    target = 72;
                    break;
                case PhysicalUnit::Picas:
                    target = 6;
                    break;
            }
            s = screenDpi / target;
            break;
        }
    }
    // Zero, negative, infinite and NaN scales all become 1e-4, because RectTransform::rect divides
    // by the result.
    return std::isfinite(s) && s > 1e-4f ? s : 1e-4f;
}

// --- rectangles ------------------------------------------------------------------------

void ComputeRectLayout(const RectTransform& rt, const UiRect& parent, Vec2& localPosition,
                       UiRect& rect) {
    const Vec2 pMin = parent.Min(), pSize = parent.Size();
    // Anchors become points in the parent's pivot-relative space. Example: a parent {-100, -50,
    // 200, 100} with anchors 0 to 1 gives aMin (-100, -50) and aMax (100, 50). A sizeDelta of
    // (-20, -10) then leaves 180 x 90, and a centred pivot puts the rectangle at {-90, -45, 180,
    // 90}.
    const Vec2 aMin = pMin + rt.anchorMin * pSize;
    const Vec2 aMax = pMin + rt.anchorMax * pSize;
    const Vec2 size = (aMax - aMin) + rt.sizeDelta;
    // The reference point lies at the pivot's fraction of the anchor span, so with stretched
    // anchors changing the pivot moves it too.
    localPosition = aMin + (aMax - aMin) * rt.pivot + rt.anchoredPosition;
    rect = {-rt.pivot.x * size.x, -rt.pivot.y * size.y, size.x, size.y};
}

RectTransform* RectTransform::ParentRect() const {
    // Objects without a rectangle in between pass their parent's rectangle through.
    for (const Transform* p = GetTransform().Parent(); p; p = p->Parent())
        if (RectTransform* rt = p->Owner().GetComponent<RectTransform>()) return rt;
    return nullptr;
}

UiRect RectTransform::rect() const {
    // An enabled root screen canvas takes its size from the screen and ignores its own anchors and
    // sizeDelta; only the pivot still shifts the origin.
    if (const Canvas* c = GetComponent<Canvas>();
        c && c->IsEnabled() && c->IsRootCanvas() && c->IsScreenSpace()) {
        const float s = c->ScaleFactor();
        const Vec2 size(float(App::ScreenWidth()) / s, float(App::ScreenHeight()) / s);
        return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
    }
    const RectTransform* parent = ParentRect();
    // Without a parent the anchor span is zero, so the size is sizeDelta alone.
    const UiRect parentRect = parent ? parent->rect() : UiRect{};
    Vec2 position;
    UiRect r;
    ComputeRectLayout(*this, parentRect, position, r);
    return r;
}

void RectTransform::Awake() {
    const RectTransform* parent = ParentRect();
    if (!parent) return;  // a root: its canvas places it
    Vec2 position;
    UiRect r;
    ComputeRectLayout(*this, parent->rect(), position, r);
    Transform& t = GetTransform();
    // Layout is two-dimensional; the depth already set on the Transform is kept.
    t.SetLocalPosition(Vec3(position, t.LocalPosition().z));
    // Must equal the position just written, since a later difference is taken as a move of the
    // Transform.
    _laidPosition = position;
    _laid = true;
}

void RectTransform::SetOffsetMin(const Vec2& v) {
    // Taken before either field changes, as OffsetMin depends on both. The two updates cancel out
    // at the upper-right corner, so only the lower-left one moves. Example with pivot 0.5, size
    // 100, position 0: setting -50 to -30 gives size 80 and position 10, and the upper offset
    // stays 50.
    const Vec2 offset = v - OffsetMin();
    sizeDelta -= offset;
    anchoredPosition += offset * (Vec2(1) - pivot);
}

void RectTransform::SetOffsetMax(const Vec2& v) {
    // The mirror case, holding the lower-left corner: raising 50 to 70 from the same start gives
    // size 120 and position 10, with the lower offset still -50.
    const Vec2 offset = v - OffsetMax();
    sizeDelta += offset;
    anchoredPosition += offset * pivot;
}

void RectTransform::GetWorldCorners(Vec3 corners[4]) const {
    // The size follows the current anchors, while the placement comes from the Transform, so an
    // anchor edit shifts the corners fully only once the layout has written the new position.
    const UiRect r = rect();
    const Transform& t = GetTransform();
    corners[0] = t.TransformPoint({r.x, r.y, 0});
    corners[1] = t.TransformPoint({r.x, r.y + r.height, 0});
    corners[2] = t.TransformPoint({r.x + r.width, r.y + r.height, 0});
    corners[3] = t.TransformPoint({r.x + r.width, r.y, 0});
}

UiRect RectTransform::WorldRect() const {
    Vec3 c[4];
    GetWorldCorners(c);
    // Seeded from a real corner, not zero, so the bounds do not stretch to the origin. A square of
    // side 100 turned by 45 degrees gives about 141 x 141.
    Vec2 lo(c[0]), hi(c[0]);
    for (const Vec3& p : c) {
        lo = glm::min(lo, Vec2(p));
        hi = glm::max(hi, Vec2(p));
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectContainsScreenPoint(const Mat4& m, const UiRect& rect, const Vec2& p) {
    // The matrix is indexed column first. A determinant near zero means the plane has collapsed
    // and cannot be inverted, so no point counts as inside.
    const float det = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    if (std::fabs(det) < 1e-12f) return false;
    // Inverse of the 2D part of the matrix.
    const Vec2 d = p - Vec2(m[3]);
    // Bringing the point into local space lets a plain axis-aligned test handle rotation and
    // scale. Example: scale 2 and translation (100, 50) take p = (120, 50) to local (10, 0).
    // Points on the edge count as inside.
    const Vec2 local((m[1][1] * d.x - m[1][0] * d.y) / det, (-m[0][1] * d.x + m[0][0] * d.y) / det);
    return rect.Contains(local);
}

bool RectTransform::ContainsScreenPoint(const Vec2& screen) const {
    // No camera projection is applied: the point is compared directly with world x and y, which
    // are pixels under a screen-space canvas.
    return RectContainsScreenPoint(GetTransform().LocalToWorld(), rect(), screen);
}

}  // namespace ih
