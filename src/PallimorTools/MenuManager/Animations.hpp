// The UI animation service: small authored animations (bounce, scale, slide, spin and
// their combinations, each optionally with a fade) played on UI rectangles, at most one
// per rectangle, once, looping or ping-pong, in real time. Also plain UI-group fades and
// delayed actions, and components that play animations when enabled.
#pragma once

#include "core/Singleton.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/event/Event.hpp"
#include "platform/math/Curve.hpp"
#include "platform/reflect/AuthoredEvent.hpp"
#include "platform/ui/Canvas.hpp"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace PallimorTools::Menus::Animations {

// The numbers are written out, so a new value goes at the end; moving one would change what a
// stored number means.
enum class AnimationPlayBackType { PlayOnce = 0, Loop = 1, PingPong = 2 };
enum class AnimationDirection { In = 0, Out = 1 };
enum class BounceDirection {
    Uniform = 0,
    Horizontal = 1,
    Vertical = 2,
    SquashHorizontal = 3,
    SquashVertical = 4
};
// Right comes before Left here, so use the enumerators and don't rely on a left-to-right order of
// the numbers.
enum class SlideDirection { Top = 0, Bottom = 1, Right = 2, Left = 3 };

// The settings classes refer to these two by reference, pointer or shared_ptr alone, so a
// declaration is enough until the full classes further down.
class AnimationService;
class AnimationInstance;

// A pose: anchored position, local rotation, local scale.
struct AnimationPose {
    // A default pose is the identity: no offset, no turn, scale 1. A kind that animates one part
    // can therefore leave the other two as they are.
    ih::Vec2 position{0, 0};
    ih::Quat rotation{1, 0, 0, 0};
    ih::Vec3 scale{1, 1, 1};
};

// Base of the authored kinds. It holds the timing, curve and fade options, while a derived class
// supplies the poses through CreateInstance and their use through UpdateCallback. One asset can be
// running on several rectangles at once, as InstancesPlayingSetting shows, so the state of a run
// belongs in AnimationInstance and not here.
class AnimationSettings : public ih::SettingsAsset {
    IH_ABSTRACT_CLASS(AnimationSettings, ih::SettingsAsset)

protected:
    friend class AnimationInstance;  // runs the settings
    float _duration = 1;
    float _delay = 0;  // before each run, real time
    // Goes from value 0 at time 0 to value 1 at time 1, so by default a run begins at the from
    // pose and ends at the to pose. A curve with other end values would begin or end off those
    // poses.
    ih::AnimationCurve _curve = ih::AnimationCurve::EaseInOut(0, 0, 1, 1);
    AnimationPlayBackType _playBackType = AnimationPlayBackType::PlayOnce;
    bool _delayBeforeFirstIteration = false;  // true: keep the current look during the delay
    // The fade has its own delay, duration and direction below, separate from the movement's. With
    // _duration 1 and _fadeDuration 3, for example, the fade is the longer of the two.
    bool _fade = false;
    float _fadeDelay = 0;
    float _fadeDuration = 1;
    AnimationDirection _fadeDirection = AnimationDirection::In;

public:
    AnimationPlayBackType PlayBackType() const { return _playBackType; }
    // The length of the movement alone: neither _delay nor the fade's delay and duration are added
    // in.
    float Duration() const { return _duration; }
    bool Fade() const { return _fade; }
    // An empty curve means linear progress, so a ratio of 0.25 comes back as 0.25. Otherwise the
    // curve's value is returned without clamping; a curve that overshoots to 1.1 asks
    // UpdateCallback for a pose beyond the to pose.
    float ValueFromCurve(float ratio) const {
        return _curve.Empty() ? ratio : _curve.Evaluate(ratio);
    }

    // Applies the pose for a ratio (0: from, 1: to; beyond: extrapolated).
    virtual void UpdateCallback(AnimationInstance& instance, float ratio) = 0;
    // Captures the from and to poses from the rectangle's current state.
    virtual std::shared_ptr<AnimationInstance> CreateInstance(AnimationService& caster,
                                                              ih::RectTransform& rt) = 0;

    // Takes a pointer while CreateInstance takes a reference, so a null rectangle has to be dealt
    // with before an instance is made.
    std::shared_ptr<AnimationInstance> Play(ih::RectTransform* rt,
                                            std::function<void()> onEnd = {});
    // A number as second argument selects this overload, a callable the one above.
    std::shared_ptr<AnimationInstance> Play(ih::RectTransform* rt, float overrideDelay,
                                            std::function<void()> onEnd = {});
};

// A fade with no movement. UpdateCallback is empty because the instance has a separate routine for
// fading, and the ratio passed here has nothing to move.
class FadeSettings : public AnimationSettings {
    IH_CLASS(FadeSettings, AnimationSettings)
public:
    // The base leaves _fade false. Without this line the kind would show nothing, as its
    // UpdateCallback does no work.
    FadeSettings() { _fade = true; }
    void UpdateCallback(AnimationInstance&, float) override {}
    std::shared_ptr<AnimationInstance> CreateInstance(AnimationService& caster,
                                                      ih::RectTransform& rt) override;
};

// There are no from and to fields here: the two ends have to come from _amount, _direction and the
// state the rectangle is in when CreateInstance captures it.
class BounceSettings : public AnimationSettings {
    IH_CLASS(BounceSettings, AnimationSettings)
    float _amount = 0.1f;
    BounceDirection _direction = BounceDirection::Uniform;

public:
    void UpdateCallback(AnimationInstance& instance, float ratio) override;
    std::shared_ptr<AnimationInstance> CreateInstance(AnimationService& caster,
                                                      ih::RectTransform& rt) override;
};

// Keeps its own scale options instead of inheriting ScaleFields, under the names _from and _to
// where that struct has _fromScale and _toScale. A new scale option has to be added in both places
// to reach every kind that scales.
class ScaleSettings : public AnimationSettings {
    IH_CLASS(ScaleSettings, AnimationSettings)
    bool _useInitialScaleFrom = false;
    float _from = 0;
    bool _useInitialScaleTo = false;
    float _to = 1;

public:
    void UpdateCallback(AnimationInstance& instance, float ratio) override;
    std::shared_ptr<AnimationInstance> CreateInstance(AnimationService& caster,
                                                      ih::RectTransform& rt) override;
};

// Slide fields, shared by the slide kinds.
struct SlideFields {
    SlideDirection _direction = SlideDirection::Top;
    // Independent of _fadeDirection in the base, so a slide in can be combined with a fade out.
    AnimationDirection _type = AnimationDirection::In;
    bool _absolute = false;
    float _offset = 0;
    // Translation poses from the rectangle's current anchored position.
    void Poses(const ih::RectTransform& rt, ih::Vec2& from, ih::Vec2& to) const;
};

// Spin fields, shared by the spin kinds.
struct SpinFields {
    // The ends are turned into quaternions, which hold an orientation and no count of turns.
    // Values 360 degrees apart, such as 0 and 360, therefore give the same orientation at both
    // ends.
    float _from = 0;  // degrees about the view axis
    float _to = 5;
    // Rotation poses from the rectangle's current local rotation.
    void Rotations(const ih::RectTransform& rt, ih::Quat& from, ih::Quat& to) const;
};

// Scale fields of the combined kinds.
struct ScaleFields {
    // With this set and a rectangle now at scale 0.5, the run starts from 0.5 instead of
    // _fromScale. As the scale is read when the instance is made, an earlier animation has to be
    // finished by then, or a part-way scale would be taken as the initial one.
    bool _useInitialScaleFrom = false;
    // The longer names keep these apart from _from and _to in SpinFields. With equal names, a
    // plain use of _from in a class that inherits both structs would be ambiguous and fail to
    // compile.
    float _fromScale = 0;
    bool _useInitialScaleTo = false;
    float _toScale = 1;
    // Scale poses; the "initial" ones are the rectangle's current local scale.
    void Scales(const ih::RectTransform& rt, ih::Vec3& from, ih::Vec3& to) const;
};

class SlideSettings : public AnimationSettings, public SlideFields {
    // AnimationSettings is the only parent named to the macro. SlideFields is a plain struct mixed
    // in beside it, and the same holds for the field structs of the combined kinds below.
    IH_CLASS(SlideSettings, AnimationSettings)
public:
    void UpdateCallback(AnimationInstance& instance, float ratio) override;
    std::shared_ptr<AnimationInstance> CreateInstance(AnimationService& caster,
                                                      ih::RectTransform& rt) override;
};

// A combined kind still has one duration, curve and playback type, because these sit in the shared
// base. Its parts move in step, driven by the single ratio that UpdateCallback receives.
class SlideScaleSettings : public AnimationSettings, public SlideFields, public ScaleFields {
    IH_CLASS(SlideScaleSettings, AnimationSettings)
public:
    void UpdateCallback(AnimationInstance& instance, float ratio) override;
    std::shared_ptr<AnimationInstance> CreateInstance(AnimationService& caster,
                                                      ih::RectTransform& rt) override;
};

class SpinSettings : public AnimationSettings, public SpinFields {
    IH_CLASS(SpinSettings, AnimationSettings)
public:
    void UpdateCallback(AnimationInstance& instance, float ratio) override;
    std::shared_ptr<AnimationInstance> CreateInstance(AnimationService& caster,
                                                      ih::RectTransform& rt) override;
};

class SpinScaleSettings : public AnimationSettings, public SpinFields, public ScaleFields {
    IH_CLASS(SpinScaleSettings, AnimationSettings)
public:
    void UpdateCallback(AnimationInstance& instance, float ratio) override;
    std::shared_ptr<AnimationInstance> CreateInstance(AnimationService& caster,
                                                      ih::RectTransform& rt) override;
};

class SlideSpinSettings : public AnimationSettings, public SlideFields, public SpinFields {
    IH_CLASS(SlideSpinSettings, AnimationSettings)
public:
    void UpdateCallback(AnimationInstance& instance, float ratio) override;
    std::shared_ptr<AnimationInstance> CreateInstance(AnimationService& caster,
                                                      ih::RectTransform& rt) override;
};

// A rectangle holds one animation at a time, so moving, turning and scaling it together takes one
// settings asset such as this and can't be had by playing three.
class SlideSpinScaleSettings : public AnimationSettings,
                               public SlideFields,
                               public SpinFields,
                               public ScaleFields {
    IH_CLASS(SlideSpinScaleSettings, AnimationSettings)
public:
    void UpdateCallback(AnimationInstance& instance, float ratio) override;
    std::shared_ptr<AnimationInstance> CreateInstance(AnimationService& caster,
                                                      ih::RectTransform& rt) override;
};

// One running animation of one rectangle.
class AnimationInstance : public std::enable_shared_from_this<AnimationInstance> {
public:
    // The class derives from enable_shared_from_this, so an instance must be owned by a shared_ptr
    // before shared_from_this is used on it. CreateInstance and the static factories below return
    // such an owner.
    AnimationInstance(AnimationService& caster, ih::RectTransform& rt, AnimationSettings& settings);

    ih::Event<> OnStopped;

    AnimationSettings* Settings() const { return _settings; }
    // Check the result for null: the rectangle is held through a Ref and may be destroyed while
    // somebody still owns the instance.
    ih::RectTransform* Rt() const { return _rt.Get(); }
    // Stored apart from the position inside _from and _to, so writing one doesn't change the
    // other. Unlike scale and rotation, which have read-only getters, these can be set from
    // outside.
    ih::Vec2 FromPos, ToPos;
    const ih::Vec3& FromScale() const { return _from.scale; }
    const ih::Vec3& ToScale() const { return _to.scale; }
    const ih::Quat& FromRot() const { return _from.rotation; }
    const ih::Quat& ToRot() const { return _to.rotation; }
    bool Reversed() const { return _reversed; }

    // Instances whose from and to poses are a pure translation, rotation or scale.
    static std::shared_ptr<AnimationInstance> Translate(AnimationService& caster,
                                                        ih::RectTransform& rt, AnimationSettings& s,
                                                        ih::Vec2 from, ih::Vec2 to);
    static std::shared_ptr<AnimationInstance> Rotate(AnimationService& caster,
                                                     ih::RectTransform& rt, AnimationSettings& s,
                                                     ih::Quat from, ih::Quat to);
    static std::shared_ptr<AnimationInstance> Scale(AnimationService& caster, ih::RectTransform& rt,
                                                    AnimationSettings& s, ih::Vec3 from,
                                                    ih::Vec3 to);
    // Composes a further pose onto the from / to pose.
    void MultiplyFromMatrix(const AnimationPose& pose);
    // Changes the to pose alone. A part that should stay still during the run has to be composed
    // onto both ends; on one end only, it becomes movement.
    void MultiplyToMatrix(const AnimationPose& pose);

    // Passing 0 means no override, so the settings' delay applies. With _delay 2, Play(0) waits 2
    // seconds and Play(0.5) waits half a second; a start without a wait needs _delay 0 in the
    // settings.
    void Play(std::function<void()> onEnd = {}) { Play(0, std::move(onEnd)); }
    // With `delay` > 0 it replaces the settings' delay for this run.
    void Play(float delay, std::function<void()> onEnd = {});
    // Stops both routines, jumps to the end pose, raises OnStopped.
    void Stop();
    ih::RoutineHandle Handle() const { return _coroutine; }
    // Lets an instance stand where a routine handle is expected. The conversion belongs to the
    // instance and not to the shared_ptr, so the caller has to write *instance.
    operator ih::RoutineHandle() const { return _coroutine; }
    // Asks _coroutine alone; _fadeCoroutine isn't consulted, so this says nothing about a fade by
    // itself.
    bool IsPlaying() const { return _coroutine.IsRunning(); }

    // Pose application for the settings' update callbacks.
    void ApplyPosition(float ratio);
    // Position, rotation and scale are applied by separate functions, so UpdateCallback can call
    // just the ones its kind animates and leave the rest of the rectangle's pose alone.
    void ApplyRotation(float ratio);
    void ApplyScale(float ratio);

private:
    friend class AnimationService;
    void Apply(float ratio);
    // The parameters are taken by value because the routine goes on after the call that started it
    // has returned; a reference to the caller's data could dangle by then.
    ih::Routine MainRoutine(float delay, std::function<void()> end);
    ih::Routine FadeRoutine();

    ih::Ref<ih::RectTransform> _rt;
    ih::Ref<ih::CanvasGroup> _canvasGroup;
    // A raw pointer, unlike the Refs around it, so it doesn't turn null by itself: the settings
    // must outlive the instance.
    AnimationSettings* _settings;
    ih::Ref<AnimationService> _caster;
    ih::RoutineHandle _coroutine, _fadeCoroutine;
    AnimationPose _from, _to;
    bool _reversed = false;
};

// Settings played one after another on one rectangle.
class AnimationSequence : public std::enable_shared_from_this<AnimationSequence> {
public:
    // Takes its own copy of the list, so the caller may change or drop theirs. Only the pointers
    // are copied, and the settings have to stay alive until the sequence is done.
    AnimationSequence(ih::RectTransform& rt, std::vector<AnimationSettings*> animations);
    void PlayNext();
    void Stop();
    // Goes by the list being empty and not by _currentIndex, so the list has to be cleared before
    // a sequence reports that it has finished. One made from an empty list is finished from the
    // start.
    bool Finished() const { return _animationsToPlay.empty(); }

private:
    ih::Ref<ih::RectTransform> _rt;
    std::vector<AnimationSettings*> _animationsToPlay;
    size_t _currentIndex = 0;
};

// Callers go through the static functions, while the bookkeeping sits in the maps of the component
// that Instance returns. The map of instances has one slot per rectangle key, which is what limits
// a rectangle to one animation.
class AnimationService : public ih::Component {
    IH_CLASS(AnimationService, ih::Component)

public:
    static constexpr const char* INSTANCE_NAME = "[Animation Service]";
    static constexpr float VISIBLE = 1;
    static constexpr float INVISIBLE = 0;

    // The service, created on first use (under the menu manager when one is live).
    static AnimationService* Instance();
    // Looks in the slot without creating anything, so the result can be null. It suits code that
    // has nothing to do when no service exists.
    static AnimationService* Existing() { return Slot::Get(); }

    // Plays `settings` on `rt`, first finishing any animation the rectangle has.
    static std::shared_ptr<AnimationInstance> Play(ih::RectTransform* rt,
                                                   AnimationSettings* settings,
                                                   std::function<void()> onEnd = {});
    static std::shared_ptr<AnimationInstance> Play(ih::RectTransform* rt,
                                                   AnimationSettings* settings, float delay,
                                                   std::function<void()> onEnd = {});
    static std::shared_ptr<AnimationSequence> Play(
        ih::RectTransform* rt, const std::vector<AnimationSettings*>* animations);
    static void Stop(ih::RectTransform* rt);
    static void Stop(const std::shared_ptr<AnimationInstance>& instance);
    static void StopAllAnimations();
    static bool IsAnimated(ih::RectTransform* rt);
    // The result is a separate list of owners, so the caller can stop each one in a loop even if
    // the service's map changes meanwhile.
    static std::vector<std::shared_ptr<AnimationInstance>> InstancesPlayingSetting(
        const AnimationSettings* setting);
    // Routines on the service.
    static ih::RoutineHandle Play(ih::Routine routine);
    // Meant for handles from the routine overload of Play and from ActionIn. Passing *instance
    // also lands here through the implicit conversion; pass the shared_ptr to reach the overload
    // for animations.
    static void Stop(ih::RoutineHandle handle);
    // `action` after `delay` seconds of game time.
    static ih::RoutineHandle ActionIn(std::function<void()> action, float delay);

    // UI-group fades in game time; a new fade of a group replaces its running one.
    void FadeIn(ih::CanvasGroup* group, float duration, std::function<void()> onEnd = {});
    // Game time stands still when the time scale is 0, so these fades wait while the game is
    // paused, whereas the animations above run in real time and go on.
    void FadeOut(ih::CanvasGroup* group, float duration, std::function<void()> onEnd = {});

    void OnDestroy() override;

private:
    friend class AnimationInstance;
    // The rectangle's running animation has to be finished before CreateInstance is called,
    // because that captures the poses from the current state. Captured part-way through a move
    // from 0 to 100, a position of 40 would be taken for the resting place.
    std::shared_ptr<AnimationInstance> PlayInternal(ih::RectTransform& rt,
                                                    AnimationSettings& settings, float delay,
                                                    std::function<void()> onEnd);
    // The instance comes with the key so that a late call from an old run can be told apart from a
    // newer run on the same rectangle, whose entry must stay.
    void Forget(uint64_t rectKey, const AnimationInstance* instance);
    void FadeGroup(ih::CanvasGroup* group, float from, float to, float duration,
                   std::function<void()> onEnd);

    // What it takes to replace a fade: the handle of the routine to stop, and a Ref to the group,
    // which may be destroyed while it fades.
    struct CanvasGroupInfo {
        ih::Ref<ih::CanvasGroup> CanvasGroup;
        ih::RoutineHandle Coroutine;
    };
    // The key is a number and not a pointer, so an entry can still be looked up once its rectangle
    // is gone. The shared_ptr keeps a run alive when the caller ignores what Play returned.
    std::unordered_map<uint64_t, std::shared_ptr<AnimationInstance>>
        _animationInstances;                                             // by rectangle
    std::unordered_map<uint64_t, CanvasGroupInfo> _playingCanvasGroups;  // by group
    // Shared owners too: a sequence listed here survives between two of its animations even if the
    // caller dropped the pointer.
    std::vector<std::shared_ptr<AnimationSequence>> _sequences;
    // Per engine.
    using Slot = PallimorTools::Core::DesignPatterns::InstanceSlot<AnimationService>;
};

namespace AnimationExtends {
std::shared_ptr<AnimationInstance> PlayAnimation(ih::RectTransform* rt,
                                                 AnimationSettings* animation,
                                                 std::function<void()> onEnd = {});
std::shared_ptr<AnimationInstance> PlayAnimation(ih::RectTransform* rt,
                                                 AnimationSettings* animation, float delay,
                                                 std::function<void()> onEnd = {});
// Takes the list by reference where the service takes a pointer, so a list is always present,
// though it may be empty.
std::shared_ptr<AnimationSequence> PlayAnimationSequence(
    ih::RectTransform* rt, const std::vector<AnimationSettings*>& animations);
// The same settings on every rectangle.
void PlayAnimationDispatch(const std::vector<ih::RectTransform*>& rts,
                           AnimationSettings* animation);
// Pairwise, as many as the shorter list.
void PlayAnimationDispatch(const std::vector<ih::RectTransform*>& rts,
                           const std::vector<AnimationSettings*>& animations);
}  // namespace AnimationExtends

// --- components ------------------------------------------------------------------------

class AnimationPlayer : public ih::Component {
    IH_CLASS(AnimationPlayer, ih::Component)

public:
    AnimationSettings* AnimationToPlay = nullptr;
    bool OverrideDelay = false;
    float Delay = 0;
    bool PlayOnEnable = true;

private:
    ih::AuthoredEvent<> _endCallBack;

public:
    void Play();
    void Play(AnimationSettings* newAnimation);
    void Stop();
    // Returns the event itself and not a copy, so listeners added through it stay with the
    // component.
    ih::AuthoredEvent<>& OnEndCallBack() { return _endCallBack; }

    void OnEnable() override;
    void OnDisable() override;

private:
    ih::RectTransform* Rect();
    ih::Ref<ih::RectTransform> _rt;
};

// There is no member for the sequence that Play starts, so Stop has to find what is running by way
// of the rectangle.
class AnimationSequencePlayer : public ih::Component {
    IH_CLASS(AnimationSequencePlayer, ih::Component)

public:
    std::vector<AnimationSettings*> AnimationsToPlay;
    bool PlayOnEnable = true;

    void Play();
    void Play(std::vector<AnimationSettings*> newAnimations);
    void Stop();

    void OnEnable() override;
    void OnDisable() override;

private:
    ih::Ref<ih::RectTransform> _rt;
};

// Target, setting and delay travel together in one record, so unlike the pairwise
// PlayAnimationDispatch there are no two lists whose lengths could differ.
struct DispatchMember {
    IH_RECORD(DispatchMember)
public:
    ih::Ref<ih::RectTransform> Target;
    AnimationSettings* Setting = nullptr;
    bool OverrideDelay = false;
    float Delay = 0;
};

// Give a rectangle one entry at most: it can hold a single animation, so a second entry would cut
// short the first.
class AnimationDispatcher : public ih::Component {
    IH_CLASS(AnimationDispatcher, ih::Component)

public:
    std::vector<DispatchMember> Dispatch;
    bool PlayOnEnable = true;

    void Play();
    void Stop();

    void OnEnable() override;
    void OnDisable() override;
};

class AutoRotator : public ih::Component {
    IH_CLASS(AutoRotator, ih::Component)

public:
    enum class Modes { FixedTime = 0, Time = 1, UnscaledTime = 2 };

private:
    Modes _mode = Modes::FixedTime;
    ih::Vec3 _axis{0, 0, 1};
    // At 60 a full turn takes 360 / 60 = 6 seconds, and a step of 0.5 seconds turns by 30 degrees.
    float _angularSpeed = 60;  // degrees per second
    bool _invert = false;

public:
    bool IsRotating = false;

    void Play();
    void Stop();

    // There is no PlayOnEnable flag as in the players above: each enable calls Play, so keeping
    // the object still takes a call to Stop afterwards.
    void OnEnable() override { Play(); }
    void Update() override;
    void FixedUpdate() override;

private:
    void RotateBy(float seconds);
    // Kept apart from _mode, so changing _mode alone doesn't switch a rotation that is under way.
    Modes _rotater = Modes::FixedTime;  // the mode the running rotation uses
};

}  // namespace PallimorTools::Menus::Animations

// These lists repeat the enumerators by name in the order of their values; a value added to an
// enum above has to be added here as well.
IH_ENUM(PallimorTools::Menus::Animations::AnimationPlayBackType, PlayOnce, Loop, PingPong)
IH_ENUM(PallimorTools::Menus::Animations::AnimationDirection, In, Out)
IH_ENUM(PallimorTools::Menus::Animations::BounceDirection, Uniform, Horizontal, Vertical,
        SquashHorizontal, SquashVertical)
IH_ENUM(PallimorTools::Menus::Animations::SlideDirection, Top, Bottom, Right, Left)
IH_ENUM(PallimorTools::Menus::Animations::AutoRotator::Modes, FixedTime, Time, UnscaledTime)
