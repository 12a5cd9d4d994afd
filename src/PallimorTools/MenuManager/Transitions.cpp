/*
 * Plays animations on a menu's body, changing its alpha, position or scale, or just waits. Play
 * checks that the body has what the animation needs, builds a coroutine with its own copies of the
 * settings and hands it to the registered MenuManager, or to the menu when there is none. The
 * animating coroutines write their values frame by frame in unscaled time and end with the
 * callback. SetToFrom and SetToTo first stop a running transition, then put the start or end state
 * in place at once. Wait and Animator leave the body's values alone and pass the time with
 * WaitSeconds.
 */
#include "PallimorTools/MenuManager/Transitions.hpp"

#include "PallimorTools/MenuManager/Menu.hpp"
#include "platform/anim/AnimationController.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"

#include <algorithm>

using namespace PallimorTools::Menus;
using namespace PallimorTools::Menus::Transitions;

IH_TYPE(PallimorTools::Menus::Transitions::Transition) {}
IH_TYPE(PallimorTools::Menus::Transitions::Fade) {
    t.Field("_duration", &Fade::_duration);
    t.Field("_fromAlpha", &Fade::_fromAlpha);
    t.Field("_toAlpha", &Fade::_toAlpha);
    t.Field("_curve", &Fade::_curve);
}
IH_TYPE(PallimorTools::Menus::Transitions::Move) {
    t.Field("_duration", &Move::_duration);
    t.Field("_curve", &Move::_curve);
    t.Field("_from", &Move::_from);
    t.Field("_to", &Move::_to);
}
IH_TYPE(PallimorTools::Menus::Transitions::Scale) {
    t.Field("_duration", &Scale::_duration);
    t.Field("_curve", &Scale::_curve);
    t.Field("_from", &Scale::_from);
    t.Field("_to", &Scale::_to);
}
IH_TYPE(PallimorTools::Menus::Transitions::Pop::PopProperties) {
    using P = Pop::PopProperties;
    t.Field("FromAlpha", &P::FromAlpha);
    t.Field("ToAlpha", &P::ToAlpha);
    t.Field("FadeDelay", &P::FadeDelay);
    t.Field("FadeDuration", &P::FadeDuration);
    t.Field("FadeCurve", &P::FadeCurve);
    t.Field("ScaleDelay", &P::ScaleDelay);
    t.Field("ScaleDuration", &P::ScaleDuration);
    t.Field("ScaleCurve", &P::ScaleCurve);
    t.Field("FromScale", &P::FromScale);
    t.Field("ToScale", &P::ToScale);
}
IH_TYPE(PallimorTools::Menus::Transitions::Pop) {
    t.Field("_popProperties", &Pop::_popProperties);
}
IH_TYPE(PallimorTools::Menus::Transitions::MoveAndFade::MoveFadeProperties) {
    using P = MoveAndFade::MoveFadeProperties;
    t.Field("FromAlpha", &P::FromAlpha);
    t.Field("ToAlpha", &P::ToAlpha);
    t.Field("FadeDelay", &P::FadeDelay);
    t.Field("FadeDuration", &P::FadeDuration);
    t.Field("FadeCurve", &P::FadeCurve);
    t.Field("MoveDelay", &P::MoveDelay);
    t.Field("MoveDuration", &P::MoveDuration);
    t.Field("MoveCurve", &P::MoveCurve);
    t.Field("FromPosition", &P::FromPosition);
    t.Field("ToPosition", &P::ToPosition);
}
IH_TYPE(PallimorTools::Menus::Transitions::MoveAndFade) {
    t.Field("_moveFadeProperties", &MoveAndFade::_moveFadeProperties);
}
IH_TYPE(PallimorTools::Menus::Transitions::Wait) {
    t.Field("duration", &Wait::duration);
}
IH_TYPE(PallimorTools::Menus::Transitions::Animator) {
    t.Field("duration", &Animator::duration);
    t.Field("parameterType", &Animator::parameterType);
    t.Field("parameterName", &Animator::parameterName);
    t.Field("parameterValueFloat", &Animator::parameterValueFloat);
    t.Field("parameterValueInt", &Animator::parameterValueInt);
    t.Field("parameterValueBool", &Animator::parameterValueBool);
}

namespace PallimorTools::Menus::Transitions {

// An empty curve means linear progress: t = 0.25 stays 0.25.
float Progress(const ih::AnimationCurve& curve, float t) {
    return curve.Empty() ? t : curve.Evaluate(t);
}

// The two tracks run side by side, so the later end counts, not the sum: a fade of 0.1 + 0.2 and a
// scale of 0 + 0.25 give 0.3.
float Pop::PopProperties::TotalDuration() const {
    return std::max(FadeDelay + FadeDuration, ScaleDelay + ScaleDuration);
}

float MoveAndFade::MoveFadeProperties::TotalDuration() const {
    return std::max(FadeDelay + FadeDuration, MoveDelay + MoveDuration);
}

namespace {

// Unscaled, so menus still animate while the game's time scale is zero.
double Now() {
    return ih::Engine::Current().GetTime().unscaledTime;
}

// Null when the menu has no body; Play refuses such a menu through HasTargets, and the SetToFrom
// and SetToTo methods skip the value.
ih::CanvasGroup* GroupOf(Menu& m) {
    Body* b = m.GetBody();
    return b ? b->GetCanvasGroup() : nullptr;
}

ih::RectTransform* RectOf(Menu& m) {
    Body* b = m.GetBody();
    return b ? b->GetRectTransform() : nullptr;
}

// Positions are given as fractions of the rectangle's own size: (-1, 0) on a 300 by 200 rectangle
// becomes (-300, 0), one full width to the side.
ih::Vec2 Fraction(const ih::RectTransform& rt, const ih::Vec2& f) {
    const ih::Vec2 size = rt.Size();
    return {f.x * size.x, f.y * size.y};
}

// Has to come before a value is set directly; a transition still running would overwrite it on its
// next frame.
void Stop(Menu& menu) {
    if (MenuManager* m = MenuManager::Registered()) m->StopTransition(&menu);
}

// Runs a transition routine through the manager (on the menu itself without one).
void Run(Menu& menu, ih::Routine routine) {
    if (MenuManager* m = MenuManager::Registered())
        m->PlayTransition(&menu, std::move(routine));
    else
        menu.StartRoutine(std::move(routine));
}

// A transition without its target cannot animate; it ends at once so the menu does not
// stay in mid-transition with the input blocked.
bool HasTargets(Menu& menu, bool rect, bool group, const char* kind,
                std::function<void()>& callback) {
    if ((!rect || RectOf(menu)) && (!group || GroupOf(menu))) return true;
    ih::Log::Error(std::string(kind) + " transition of the menu " + menu.ID() +
                   " needs a Body with" + (rect ? " its rectangle" : "") +
                   (rect && group ? " and" : "") + (group ? " its UI group" : ""));
    // The callback comes by reference and is used only on failure, so on success the caller can
    // still move it into its routine.
    if (callback) callback();
    return false;
}

// The value over [delay, delay + duration] after `start`: unchanged before (false), `to` from
// the end on. `clamp` keeps the curve's progress in [0, 1] (alpha must not overshoot).
template <class T>
bool ValueAt(double now, double start, float delay, float duration, const T& from, const T& to,
             const ih::AnimationCurve& curve, bool clamp, T& value) {
    // Example with start 10, delay 0.1 and duration 0.4: at 10.05 nothing is written, at 10.3 the
    // progress is 0.2 / 0.4 = 0.5 before the curve, and from 10.5 on the value is the end value.
    const double begin = start + delay;
    if (now < begin) return false;
    // Also catches a zero duration, so the division below cannot divide by zero.
    if (now - begin >= duration) {
        value = to;
    } else {
        float t = Progress(curve, float((now - begin) / duration));
        if (clamp) t = std::clamp(t, 0.0f, 1.0f);
        value = from + (to - from) * t;
    }
    return true;
}

// One value of `target` from `from` to `to` in real time, set through `set`.
template <class Target, class T, class Set>
ih::Routine Tween(ih::Ref<Target> target, float duration, T from, T to, ih::AnimationCurve curve,
                  bool clamp, Set set, std::function<void()> callback) {
    const double start = Now();
    set(*target, from);
    // With a duration of zero the loop is skipped, and the routine goes from the start value to
    // the end value and the callback without waiting a frame.
    while (Now() < start + duration) {
        T value = from;
        ValueAt(Now(), start, 0.0f, duration, from, to, curve, clamp, value);
        set(*target, value);
        co_await ih::NextFrame{};
        // The target may be destroyed during the wait; the routine then ends without running the
        // callback.
        if (!target) co_return;
    }
    set(*target, to);
    // Comes last, after the exact end value, so whatever the callback starts is not overwritten by
    // this routine.
    if (callback) callback();
}

ih::Routine FadeRoutine(ih::Ref<ih::CanvasGroup> group, float duration, float from, float to,
                        ih::AnimationCurve curve, std::function<void()> callback) {
    return Tween(
        std::move(group), duration, from, to, std::move(curve), true,
        [](ih::CanvasGroup& g, float alpha) { g.alpha = alpha; }, std::move(callback));
}

ih::Routine MoveRoutine(ih::Ref<ih::RectTransform> rt, float duration, ih::Vec2 from, ih::Vec2 to,
                        ih::AnimationCurve curve, std::function<void()> callback) {
    // Clamping is off, so a curve can carry the menu past its goal and back: from 0 to 100, a
    // progress of 1.1 gives 110.
    return Tween(
        std::move(rt), duration, from, to, std::move(curve), false,
        [](ih::RectTransform& r, ih::Vec2 position) { r.anchoredPosition = position; },
        std::move(callback));
}

ih::Routine ScaleRoutine(ih::Ref<ih::Transform> target, float duration, ih::Vec3 from, ih::Vec3 to,
                         ih::AnimationCurve curve, std::function<void()> callback) {
    return Tween(
        std::move(target), duration, from, to, std::move(curve), false,
        [](ih::Transform& t, ih::Vec3 scale) { t.SetLocalScale(scale); }, std::move(callback));
}

// The properties are copied into the coroutine, so later changes to the transition do not reach a
// running one.
ih::Routine PopRoutine(ih::Ref<ih::CanvasGroup> group, ih::Ref<ih::Transform> target,
                       Pop::PopProperties p, std::function<void()> callback) {
    const double start = Now();
    // Both start values are set at once, even for a track with a delay; until its delay is over
    // that track simply keeps them. HasTargets has ensured that both targets exist.
    group->alpha = p.FromAlpha;
    target->SetLocalScale(p.FromScale);
    const double end = start + p.TotalDuration();
    while (Now() < end) {
        const double now = Now();
        float alpha = 0;
        if (ValueAt(now, start, p.FadeDelay, p.FadeDuration, p.FromAlpha, p.ToAlpha, p.FadeCurve,
                    true, alpha))
            group->alpha = alpha;
        ih::Vec3 scale(0);
        if (ValueAt(now, start, p.ScaleDelay, p.ScaleDuration, p.FromScale, p.ToScale, p.ScaleCurve,
                    false, scale))
            target->SetLocalScale(scale);
        co_await ih::NextFrame{};
        if (!group || !target) co_return;
    }
    // The loop leaves as soon as the end time is reached, usually without having written the last
    // values, so they are set here.
    group->alpha = p.ToAlpha;
    target->SetLocalScale(p.ToScale);
    if (callback) callback();
}

// The from and to arguments are already in rectangle units; p still holds the fractions, which
// must not be used for the position here.
ih::Routine MoveAndFadeRoutine(ih::Ref<ih::CanvasGroup> group, ih::Ref<ih::RectTransform> rt,
                               MoveAndFade::MoveFadeProperties p, ih::Vec2 from, ih::Vec2 to,
                               std::function<void()> callback) {
    const double start = Now();
    group->alpha = p.FromAlpha;
    rt->anchoredPosition = from;
    const double end = start + p.TotalDuration();
    // Example: with a fade of 0 + 0.2 and a move of 0.1 + 0.4 the loop runs for 0.5 seconds, and
    // alpha rests at ToAlpha from 0.2 on.
    while (Now() < end) {
        const double now = Now();
        float alpha = 0;
        if (ValueAt(now, start, p.FadeDelay, p.FadeDuration, p.FromAlpha, p.ToAlpha, p.FadeCurve,
                    true, alpha))
            group->alpha = alpha;
        ih::Vec2 position(0);
        if (ValueAt(now, start, p.MoveDelay, p.MoveDuration, from, to, p.MoveCurve, false,
                    position))
            rt->anchoredPosition = position;
        co_await ih::NextFrame{};
        if (!group || !rt) co_return;
    }
    group->alpha = p.ToAlpha;
    rt->anchoredPosition = to;
    if (callback) callback();
}

ih::Routine WaitRoutine(float seconds, std::function<void()> callback) {
    // Unlike the routines above, this one does not read the unscaled clock; WaitSeconds measures
    // the time.
    co_await ih::WaitSeconds(seconds);
    if (callback) callback();
}

}  // namespace

// --- Fade ------------------------------------------------------------------------------

void Fade::Play(Menu& menu, std::function<void()> callback) {
    // On failure HasTargets has already run the callback, so returning here still lets the menu go
    // on.
    if (!HasTargets(menu, false, true, "The Fade", callback)) return;
    Run(menu,
        FadeRoutine(GroupOf(menu), _duration, _fromAlpha, _toAlpha, _curve, std::move(callback)));
}
void Fade::SetToFrom(Menu& menu) {
    Stop(menu);
    if (auto* g = GroupOf(menu)) g->alpha = _fromAlpha;
}
void Fade::SetToTo(Menu& menu) {
    Stop(menu);
    if (auto* g = GroupOf(menu)) g->alpha = _toAlpha;
}

// --- Move ------------------------------------------------------------------------------

void Move::Play(Menu& menu, std::function<void()> callback) {
    if (!HasTargets(menu, true, false, "The Move", callback)) return;
    ih::RectTransform* rt = RectOf(menu);
    // Both ends are worked out from the size the rectangle has now; a resize during the move does
    // not shift them.
    Run(menu, MoveRoutine(rt, _duration, Fraction(*rt, _from), Fraction(*rt, _to), _curve,
                          std::move(callback)));
}
void Move::SetToFrom(Menu& menu) {
    Stop(menu);
    if (auto* rt = RectOf(menu)) rt->anchoredPosition = Fraction(*rt, _from);
}
void Move::SetToTo(Menu& menu) {
    Stop(menu);
    if (auto* rt = RectOf(menu)) rt->anchoredPosition = Fraction(*rt, _to);
}

// --- Scale -----------------------------------------------------------------------------

void Scale::Play(Menu& menu, std::function<void()> callback) {
    if (!HasTargets(menu, true, false, "The Scale", callback)) return;
    // The rectangle serves only as the way to the body's transform; HasTargets guarantees it is
    // not null.
    Run(menu, ScaleRoutine(&RectOf(menu)->GetTransform(), _duration, _from, _to, _curve,
                           std::move(callback)));
}
void Scale::SetToFrom(Menu& menu) {
    Stop(menu);
    if (auto* rt = RectOf(menu)) rt->GetTransform().SetLocalScale(_from);
}
void Scale::SetToTo(Menu& menu) {
    Stop(menu);
    if (auto* rt = RectOf(menu)) rt->GetTransform().SetLocalScale(_to);
}

// --- Pop -------------------------------------------------------------------------------

void Pop::Play(Menu& menu, std::function<void()> callback) {
    if (!HasTargets(menu, true, true, "The Pop", callback)) return;
    Run(menu, PopRoutine(GroupOf(menu), &RectOf(menu)->GetTransform(), _popProperties,
                         std::move(callback)));
}
void Pop::SetToFrom(Menu& menu) {
    Stop(menu);
    // Scale and alpha are set independently, so a body lacking one target still takes the other
    // value, unlike Play, which needs both.
    if (auto* rt = RectOf(menu)) rt->GetTransform().SetLocalScale(_popProperties.FromScale);
    if (auto* g = GroupOf(menu)) g->alpha = _popProperties.FromAlpha;
}
void Pop::SetToTo(Menu& menu) {
    Stop(menu);
    if (auto* rt = RectOf(menu)) rt->GetTransform().SetLocalScale(_popProperties.ToScale);
    if (auto* g = GroupOf(menu)) g->alpha = _popProperties.ToAlpha;
}

// --- MoveAndFade -----------------------------------------------------------------------

void MoveAndFade::Play(Menu& menu, std::function<void()> callback) {
    if (!HasTargets(menu, true, true, "The MoveAndFade", callback)) return;
    ih::RectTransform* rt = RectOf(menu);
    const MoveFadeProperties& p = _moveFadeProperties;
    Run(menu, MoveAndFadeRoutine(GroupOf(menu), rt, p, Fraction(*rt, p.FromPosition),
                                 Fraction(*rt, p.ToPosition), std::move(callback)));
}
void MoveAndFade::SetToFrom(Menu& menu) {
    Stop(menu);
    if (auto* rt = RectOf(menu))
        rt->anchoredPosition = Fraction(*rt, _moveFadeProperties.FromPosition);
    if (auto* g = GroupOf(menu)) g->alpha = _moveFadeProperties.FromAlpha;
}
void MoveAndFade::SetToTo(Menu& menu) {
    Stop(menu);
    if (auto* rt = RectOf(menu))
        rt->anchoredPosition = Fraction(*rt, _moveFadeProperties.ToPosition);
    if (auto* g = GroupOf(menu)) g->alpha = _moveFadeProperties.ToAlpha;
}

// --- Wait and Animator -----------------------------------------------------------------

void Wait::Play(Menu& menu, std::function<void()> callback) {
    Run(menu, WaitRoutine(duration, std::move(callback)));
}
void Wait::SetToFrom(Menu& menu) {
    // There is no start state to set; the call just ends a running transition.
    Stop(menu);
}
void Wait::SetToTo(Menu& menu) {
    Stop(menu);
}

// A menu without a controller still waits: the transition then only delays the menu.
void Animator::Play(Menu& menu, std::function<void()> callback) {
    if (auto* controller = menu.GetComponentInChildren<ih::AnimationController>()) {
        const int id = ih::AnimationController::StringToHash(parameterName);
        // One parameter is set, from the value field that matches the type; a trigger takes no
        // value and ignores all three.
        switch (parameterType) {
            case ParameterTypes::Float:
                controller->SetFloat(id, parameterValueFloat);
                break;
            case ParameterTypes::Int:
                controller->SetInteger(id, parameterValueInt);
                break;
            case ParameterTypes::Bool:
                controller->SetBool(id, parameterValueBool);
                break;
            case ParameterTypes::Trigger:
                controller->SetTrigger(id);
                break;
        }
    }
    // The controller is not watched: the callback comes after the set duration, however long the
    // animation it started takes, so the two have to be matched by hand.
    Run(menu, WaitRoutine(duration, std::move(callback)));
}
void Animator::SetToFrom(Menu& menu) {
    // A parameter that Play has set keeps its value; nothing here turns the controller back.
    Stop(menu);
}
void Animator::SetToTo(Menu& menu) {
    Stop(menu);
}

}  // namespace PallimorTools::Menus::Transitions
