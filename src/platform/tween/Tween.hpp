// The tweening service: values driven from a start to an end over time, with an easing.
//
//   Tweens::Scale(panel, Vec3(1.2f), 0.3f).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
//   Tweens::Float(1, 0, 2, [this](float v) { speed = v; }).SetTarget(this).OnComplete([] { ... });
//   Sequence s = Tweens::NewSequence();
//   s.Append(Tweens::PunchScale(t, Vec3(0.1f), 0.1f)).Append(Tweens::Scale(t, Vec3(1), 0.1f));
//
// UI alpha, image fill and graphic colour tweens are in platform/ui/UiTweens.hpp.
//
// Tweens run per engine (an EngineService) in the frame's AfterUpdate phase. A tween made before
// this frame's tween pass (in Update or a routine) already takes this frame's time; one made
// later (LateUpdate, inside a tween callback) starts in the next frame. Start values of
// transform tweens are read when the tween starts (after its delay), so a tween appended to a
// sequence starts from where the previous one left the transform.
//
// Tweens on a Transform take it as their target. A tween dies with its target (and with the
// transform it drives): nothing is applied and no callback runs once the target is destroyed.
// Finished tweens are killed; their handles then read as inactive. Callbacks may start and kill
// tweens, the running one included.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/math/Curve.hpp"
#include "platform/math/Easing.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/scene/Object.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ih {

class Transform;

enum class LoopType { Restart, Yoyo, Incremental };

// A cheap value handle to one tween or sequence. Every call is safe on a dead tween (it does
// nothing and reads as inactive). A tween inside a sequence is driven by the sequence:
// Kill, Complete, Pause, Play and Restart on it do nothing; use the sequence's handle.
class TweenHandle {
public:
    TweenHandle() = default;

    TweenHandle& SetEase(Ease ease);
    // The curve maps normalised progress to progress (scaled to its last key's time). An empty
    // curve leaves the ease unchanged.
    TweenHandle& SetEase(const AnimationCurve& curve);
    // loops: the number of runs, -1 endless (inside a sequence: once). Yoyo runs every second
    // run backwards; Incremental moves start and end by (end − start) each run (a sequence
    // treats it as Restart).
    TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Wait before the first run (once, not per loop).
    TweenHandle& SetDelay(float seconds);
    // true: unscaled real time (runs at time scale 0: menus); false (default): game time.
    TweenHandle& SetUpdate(bool realTime);
    // The object whose destruction ends the tween, and the key of Tweens::Kill(target).
    TweenHandle& SetTarget(Ref<EngineObject> target);
    TweenHandle& OnComplete(std::function<void()> callback);  // once, at the end of the last run
    TweenHandle& OnUpdate(std::function<void()> callback);    // after every applied value
    // The end value is added to the start value read when the tween starts.
    TweenHandle& SetRelative(bool relative = true);

    // complete: jump to the end value and run OnComplete first. Does nothing on a dead tween.
    void Kill(bool complete = false);
    // Jumps to the end (an endless tween: the end of its current run), runs OnComplete, kills.
    void Complete();
    // Back to the start value and the start of the delay; plays (not for a killed tween).
    void Restart();
    bool IsActive() const;   // alive: not finished, killed or gone with its target
    bool IsPlaying() const;  // active and not paused
    void Pause();
    void Play();
    // Seconds played since the delay ended, over all runs.
    float Elapsed() const;
    // One run; with includeLoops every run (infinity for endless tweens). 0 for a dead tween.
    float Duration(bool includeLoops = false) const;

    void Reset() { *this = {}; }  // forget the tween (does not kill it)
    bool operator==(const TweenHandle&) const = default;

private:
    friend class TweenService;
    friend class Sequence;
    TweenHandle(uint32_t slot, uint64_t serial) : _slot(slot), _serial(serial) {}
    uint32_t _slot = 0;
    uint64_t _serial = 0;  // unique over the process: a handle never names a later tween
};

// A timeline of tweens, intervals and callbacks, built with Tweens::NewSequence() in the call
// that makes it: it starts playing in the next tween pass, and then changes are refused with a
// warning. Tweens added must be fresh (not started, not in another sequence); set their loops,
// delay and ease before adding them; an endless one plays once. A restarting loop rewinds the
// tweens to their start values. Callbacks run when the playhead passes them forwards.
class Sequence {
public:
    Sequence() = default;
    // The builder of a sequence's handle (any other handle gives a builder that does nothing).
    explicit Sequence(TweenHandle h) : _handle(h) {}

    Sequence& Append(TweenHandle tween);            // at the current end
    Sequence& Join(TweenHandle tween);              // with the previous Append/Insert/callback
    Sequence& Insert(float at, TweenHandle tween);  // at `at` seconds from the start
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> callback);
    Sequence& InsertCallback(float at, std::function<void()> callback);

    // Loops, ease (default Linear), delay, time, kill etc. on the whole sequence.
    TweenHandle Handle() const { return _handle; }
    operator TweenHandle() const { return _handle; }

private:
    TweenHandle _handle;
};

namespace Tweens {

// Transform tweens (target: the transform). Rotations take the shortest way.
TweenHandle Move(Transform& t, const Vec3& to, float duration);  // world position
TweenHandle LocalMove(Transform& t, const Vec3& to, float duration);
// Arcs of `jumpPower` height (above the straight line) over `numJumps` hops, to `to`.
TweenHandle Jump(Transform& t, const Vec3& to, float jumpPower, int numJumps, float duration);
TweenHandle LocalJump(Transform& t, const Vec3& to, float jumpPower, int numJumps, float duration);
TweenHandle Scale(Transform& t, const Vec3& to, float duration);  // local scale
TweenHandle Scale(Transform& t, float to, float duration);
TweenHandle Rotate(Transform& t, const Quat& to, float duration);  // world rotation
TweenHandle LocalRotate(Transform& t, const Quat& to, float duration);
// Shakes the local scale / local position by `punch` and back to where it was.
// vibrato: strokes per second (at least out and back); elasticity in [0, 1]: how far a stroke
// swings past the start the other way (0: not at all, 1: as far as the previous stroke).
// Linear by default.
TweenHandle PunchScale(Transform& t, const Vec3& punch, float duration, int vibrato = 10,
                       float elasticity = 1);
TweenHandle PunchPosition(Transform& t, const Vec3& punch, float duration, int vibrato = 10,
                          float elasticity = 1);

// Values handed to a setter every frame. No target unless SetTarget: give one whenever the
// setter touches a scene object or component.
TweenHandle Float(float from, float to, float duration, std::function<void(float)> setter);
TweenHandle Vector2(const Vec2& from, const Vec2& to, float duration,
                    std::function<void(const Vec2&)> setter);
TweenHandle Vector3(const Vec3& from, const Vec3& to, float duration,
                    std::function<void(const Vec3&)> setter);
TweenHandle Color(const ih::Color& from, const ih::Color& to, float duration,
                  std::function<void(const ih::Color&)> setter);

// `callback` after `delay` seconds (game time unless SetUpdate(true)).
TweenHandle DelayedCall(float delay, std::function<void()> callback);

Sequence NewSequence();

// Every tween and sequence whose target is `target` (not the tweens inside sequences);
// complete: each jumps to its end and runs OnComplete.
void Kill(const EngineObject& target, bool complete = false);
// Number of tweens and sequences killed.
int KillAll(bool complete = false);
// Whether a live tween has `target` as its target.
bool IsTweening(const EngineObject& target);
// Live tweens and sequences (a sequence's own tweens not counted).
size_t ActiveCount();

// The ease of new tweens (OutQuad unless changed; sequences and punches are Linear).
void SetDefaultEase(Ease ease);
Ease DefaultEase();

}  // namespace Tweens

}  // namespace ih

IH_ENUM(ih::LoopType, Restart, Yoyo, Incremental)
