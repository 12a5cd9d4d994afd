// The animation controller: parameters (bool, float, int, trigger), layers of states
// whose procedural clips move, rotate and scale child objects, cross-fading transitions
// on parameter conditions, speed multipliers and events at clip times.
//
// An AnimationStateMachine is a settings asset shared by every controller that uses it. An
// AnimationController binds the state machine's tracks to the transforms under its object
// (by path from its own object, "" for itself) and remembers their rest pose; a property
// that the playing states do not animate holds that rest pose. Controllers advance in the
// AfterUpdate phase (after Update and the tweens, before LateUpdate), by game time.
//
// Events call, on every component of the controller's object, the described method of the
// event's function name (methods described with `t.Method(name, &X::F, std::nullopt)`
// take no argument, a string or a float), and raise AnimationController::OnAnimationEvent.
#pragma once

#include "platform/assets/Assets.hpp"
#include "platform/event/Event.hpp"
#include "platform/math/Curve.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/scene/Component.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ih {

enum class AnimationParameterType { Float = 0, Int = 1, Bool = 2, Trigger = 3 };
enum class AnimationConditionMode {
    If = 0,
    IfNot = 1,
    Greater = 2,
    Less = 3,
    Equals = 4,
    NotEqual = 5
};
enum class AnimatedProperty { Position = 0, Rotation = 1, Scale = 2 };

struct AnimationParameter {
    IH_RECORD(AnimationParameter)
public:
    std::string name;
    AnimationParameterType type = AnimationParameterType::Float;
    float defaultFloat = 0;  // Float and Int
    bool defaultBool = false;
};

// One property of one transform over the clip's time; an axis without keys keeps the rest
// pose's value. Rotations are Euler degrees, local space.
struct AnimationTrack {
    IH_RECORD(AnimationTrack)
public:
    std::string path;  // from the animator's object: "" itself, "Model/Head" below it
    AnimatedProperty property = AnimatedProperty::Position;
    AnimationCurve x, y, z;
};

struct AnimationEvent {
    IH_RECORD(AnimationEvent)
public:
    float time = 0;  // clip seconds
    std::string function;
    std::string stringParameter;
    float floatParameter = 0;
};

struct AnimationClip {
    IH_RECORD(AnimationClip)
public:
    float length = 1;  // seconds
    bool loop = true;
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;  // in time order
};

struct AnimationCondition {
    IH_RECORD(AnimationCondition)
public:
    std::string parameter;
    AnimationConditionMode mode = AnimationConditionMode::If;
    float threshold = 0;
};

struct AnimationStateTransition {
    IH_RECORD(AnimationStateTransition)
public:
    std::string from;  // a state of the layer, or "Any" (from every state)
    std::string to;
    std::vector<AnimationCondition> conditions;  // all must hold
    float duration = 0.1f;                       // cross-fade, seconds
    bool hasExitTime = false;
    float exitTime = 1;                // normalised time of the source state from which it may fire
    bool canTransitionToSelf = false;  // "Any" transitions into the playing state
};

struct AnimationState {
    IH_RECORD(AnimationState)
public:
    std::string name;
    AnimationClip clip;
    float speed = 1;
    std::string speedParameter;  // a Float parameter multiplying the speed; "" for none
};

struct AnimationLayer {
    IH_RECORD(AnimationLayer)
public:
    std::string name;
    std::string defaultState;  // "" : the first state
    std::vector<AnimationState> states;
    std::vector<AnimationStateTransition> transitions;  // checked in order, "Any" ones first
    float weight = 1;  // how much this layer overrides the layers above it
};

class AnimationStateMachine final : public SettingsAsset {
    IH_CLASS(AnimationStateMachine, SettingsAsset)

public:
    std::vector<AnimationParameter> parameters;
    std::vector<AnimationLayer> layers;

    // Resolves names to indices; logs content errors (unknown states or parameters).
    void OnLoaded() override;
    // What OnLoaded builds; controllers made in code call it after filling the fields.
    bool Compile(std::string* error = nullptr);

    struct CompiledCondition {
        int parameter = -1;
        AnimationConditionMode mode = AnimationConditionMode::If;
        float threshold = 0;
    };
    struct CompiledTransition {
        int from = -1;  // -1: any state
        int to = -1;
        std::vector<CompiledCondition> conditions;
        const AnimationStateTransition* source = nullptr;
    };
    struct CompiledLayer {
        int defaultState = 0;
        std::vector<int> stateHashes;
        std::vector<int> speedParameters;  // by state; -1: none
        std::vector<CompiledTransition> transitions;
    };
    const std::vector<CompiledLayer>& Compiled() const { return _compiled; }
    int ParameterIndex(int nameHash) const;
    bool IsCompiled() const { return _isCompiled; }

private:
    std::vector<CompiledLayer> _compiled;
    std::vector<int> _parameterHashes;
    bool _isCompiled = false;
};

class AnimationController final : public Component {
    IH_CLASS(AnimationController, Component)

public:
    // The name hash used for parameters and states (32-bit FNV-1a).
    static int StringToHash(std::string_view name);

    AnimationStateMachine* stateMachine = nullptr;
    float speed = 1;  // multiplies every layer

    // Raised for every event a playing clip passes.
    Event<const AnimationEvent&> OnAnimationEvent;

    // Swaps the state machine: the old one's bound transforms return to their rest pose, the
    // new one's states start at their defaults. Parameter values restart at the defaults.
    void SetStateMachine(AnimationStateMachine* machine);
    bool HasStateMachine() const { return stateMachine != nullptr; }

    // Parameters by name hash (or name). Unknown ones warn once per animator and do nothing.
    void SetBool(int id, bool value);
    void SetFloat(int id, float value);
    void SetInteger(int id, int value);
    void SetTrigger(int id);
    void ResetTrigger(int id);
    bool GetBool(int id) const;
    float GetFloat(int id) const;
    int GetInteger(int id) const;
    void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
    void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
    bool HasParameter(int id) const;

    // Jumps to a state of a layer at a normalised time (0 … 1), ending any cross-fade.
    // False when the layer has no such state.
    bool Play(int stateNameHash, int layer = 0, float normalizedTime = 0);
    // The playing state of a layer (the source while cross-fading); 0 without a state machine.
    int CurrentStateHash(int layer = 0) const;
    // The state being faded in, 0 when none.
    int NextStateHash(int layer = 0) const;
    // Clip time over clip length (loops count up: 2.5 is halfway through the third loop).
    float NormalizedTime(int layer = 0) const;
    bool IsInTransition(int layer = 0) const;
    int LayerCount() const { return int(_layers.size()); }

    // One step of `dt` game seconds (the AfterUpdate system calls it; tests may too).
    void Advance(float dt);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Pose {
        Vec3 value{0.0f};  // position or scale
        Quat rotation{1, 0, 0, 0};
    };
    struct Binding {
        Ref<Transform> target;
        std::string path;
        AnimatedProperty property = AnimatedProperty::Position;
        Pose rest;
        Vec3 restEuler{0.0f};  // rotations: the rest pose in Euler degrees
        Pose pose;             // this frame's result
    };
    struct LayerState {
        int state = 0;
        float time = 0;  // clip seconds, counting up over loops
        int next = -1;
        float nextTime = 0;
        float fadeElapsed = 0;
        float fadeDuration = 0;
    };
    // Bindings of a state's tracks, by state (flattened over layers).
    struct StateTracks {
        std::vector<int> bindings;  // by track
    };

    void Bind();
    void Unbind(bool restore);
    int FindParameter(int id) const;
    void WarnMissing(int id) const;
    // A state machine is bound and has this layer.
    bool HasLayer(int layer) const { return _bound && layer >= 0 && layer < LayerCount(); }
    bool ConditionsHold(const AnimationStateMachine::CompiledTransition& t) const;
    void ConsumeTriggers(const AnimationStateMachine::CompiledTransition& t);
    void CheckTransitions(int layer);
    float StateSpeed(int layer, int state) const;
    void StepTime(int layer, int state, float& time, float delta);
    void SampleLayer(int layer);
    // Writes the state's tracks at `time` into `out`, marking the bindings it animates.
    void SampleState(int layer, int state, float time, std::vector<Pose>& out,
                     std::vector<uint8_t>& seen);
    void ApplyPose();
    const AnimationState& StateAt(int layer, int state) const;
    int StateIndex(int layer, int state) const;  // into _stateTracks
    void FireEvents(int layer, int state, float from, float to);
    void DispatchEvent(const AnimationEvent& e);

    AnimationStateMachine* _bound = nullptr;   // the bound state machine (none when it has errors)
    AnimationStateMachine* _source = nullptr;  // the state machine the last Bind was given
    std::vector<float> _values;                // by parameter
    std::vector<Binding> _bindings;
    std::vector<LayerState> _layers;
    std::vector<StateTracks> _stateTracks;
    std::vector<int> _layerStateOffset;
    // Scratch of a layer's sample: the poses of the playing and the incoming state.
    std::vector<Pose> _sampleA, _sampleB;
    std::vector<uint8_t> _seenA, _seenB;
    mutable std::vector<int> _warned;
    uint32_t _generation = 0;  // bumped when the state machine changes (events may do it)
};

// The enabled animators of an engine, advanced once per frame in FramePhase::AfterUpdate.
class AnimationService final : public EngineService {
public:
    static constexpr int SYSTEM_ORDER = 100;  // after the tweens

    AnimationService();
    static AnimationService* Find();
    void Add(AnimationController* a);
    void Remove(AnimationController* a);
    size_t Count() const { return _animators.size(); }

private:
    std::vector<AnimationController*> _animators;  // null: removed during the pass
    bool _running = false;
    Subscription _system;
};

}  // namespace ih

IH_ENUM(ih::AnimationParameterType, Float, Int, Bool, Trigger)
IH_ENUM(ih::AnimationConditionMode, If, IfNot, Greater, Less, Equals, NotEqual)
IH_ENUM(ih::AnimatedProperty, Position, Rotation, Scale)
