#include "platform/ui/UiTweens.hpp"

#include <memory>
#include <optional>

namespace ih::Tweens {

namespace {

float Mix(float a, float b, float t) {
    return a + (b - a) * t;
}
ih::Color Mix(const ih::Color& a, const ih::Color& b, float t) {
    const Vec4 v = a.ToVec4() + (b.ToVec4() - a.ToVec4()) * t;
    return {v.x, v.y, v.z, v.w};
}

// A 0 → 1 progress tween whose setter blends from the value found at the first update (the
// start, after any delay) to `to`; loops and restarts reuse that start value.
template <class C, class V, class Get, class Set>
TweenHandle Blend(C& component, V to, float duration, Get get, Set set) {
    auto from = std::make_shared<std::optional<V>>();
    return Float(0, 1, duration,
                 [target = Ref<C>(&component), from, to, get, set](float t) {
                     C* c = target.Get();
                     if (!c) return;
                     if (!*from) *from = get(*c);
                     set(*c, Mix(**from, to, t));
                 })
        .SetTarget(Ref<EngineObject>(&component));
}

}  // namespace

TweenHandle Fade(CanvasGroup& group, float to, float duration) {
    return Blend(
        group, to, duration, [](CanvasGroup& g) { return g.alpha; },
        [](CanvasGroup& g, float a) { g.alpha = a; });
}

TweenHandle FillAmount(Image& image, float to, float duration) {
    return Blend(
        image, to, duration, [](Image& i) { return i.fillAmount; },
        [](Image& i, float f) { i.fillAmount = f; });
}

TweenHandle Color(Graphic& graphic, const ih::Color& to, float duration) {
    return Blend(
        graphic, to, duration, [](Graphic& g) { return g.color; },
        [](Graphic& g, const ih::Color& c) { g.color = c; });
}

}  // namespace ih::Tweens
