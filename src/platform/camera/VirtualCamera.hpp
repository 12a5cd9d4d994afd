// The virtual-camera service: virtual cameras in the scene say where a camera should be;
// a CameraBrain on the real camera (ih::Camera) follows the live one.
//
// The live camera is the enabled top-level virtual camera with the highest priority (the
// most recently enabled wins a tie). When it changes, the brain blends from what it showed
// to the new camera with its default blend; a blend that starts while another runs takes
// the running one as its source, which keeps running underneath (the blend stack). The
// current blend's time and duration can be read and changed.
//
// Every frame, in FramePhase::LateFrame at SYSTEM_ORDER (after LateUpdate), each enabled
// virtual camera computes its state (position, rotation, field of view) and moves its own
// object there (cameras with child cameras stay put: their children move with them); then
// each brain picks the live camera, advances its blend and writes the
// result into its object's transform and its Camera's field of view. Cameras compute from
// what their targets did this frame. A camera that was disabled starts again without
// damping. Brains that ignore the time scale (the default) run on real time.
//
// Kinds: VirtualCamera (follow with offset and damping, look-at), FreeLook (orbit around
// a target), and four that choose among or mix the virtual cameras on their child objects:
// ClearShot (the best unobstructed child), StateDrivenCamera (a child by animation state),
// MixingCamera (weighted mix), BlendListCamera (a timed sequence). Child cameras of these
// are never live on their own.
#pragma once

#include "platform/event/Event.hpp"
#include "platform/math/Curve.hpp"
#include "platform/reflect/Enum.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace ih {

class Camera;
class AnimationController;
class VirtualCameraBase;

// What a virtual camera asks of the real camera.
struct CameraState {
    Vec3 position{0.0f};
    Quat rotation{1, 0, 0, 0};
    float fieldOfView = 60;  // vertical, degrees

    // Position and field of view linearly, rotation along the shortest arc.
    static CameraState Lerp(const CameraState& a, const CameraState& b, float t);
};

// Blend shapes, stored as these integers.
enum class BlendStyle {
    Cut = 0,        // no blend
    EaseInOut = 1,  // S-shaped
    EaseIn = 2,     // linear out of the old shot, easing into the new one
    EaseOut = 3,    // easing out of the old shot, linear into the new one
    HardIn = 4,     // easing out of the old shot, hard into the new one
    HardOut = 5,    // hard out of the old shot, easing into the new one
    Linear = 6,
    Custom = 7,  // the definition's curve over [0, 1]
};

// Weight of the new shot at blend progress `t` (0 … 1); `custom` for Custom (none: linear).
float EvaluateBlend(BlendStyle style, float t, const AnimationCurve* custom = nullptr);

struct BlendDefinition {
    IH_RECORD(BlendDefinition)
public:
    BlendStyle style = BlendStyle::EaseInOut;
    float duration = 2;  // seconds
    AnimationCurve customCurve;

    bool IsCut() const { return style == BlendStyle::Cut || !(duration > 0); }
    float Weight(float t) const { return EvaluateBlend(style, t, &customCurve); }
};

// A blend from a source (a camera, or an unfinished blend that keeps running) to a camera.
// A source that disappears leaves its last state in place.
class CameraBlend {
public:
    CameraBlend(std::unique_ptr<CameraBlend> sourceBlend, VirtualCameraBase* source,
                const CameraState& sourceState, VirtualCameraBase* target,
                const BlendDefinition& definition);

    VirtualCameraBase* CamA() const;  // the source camera; none when the source is a blend
    VirtualCameraBase* CamB() const;  // the camera blended to
    const CameraBlend* SourceBlend() const { return _sourceBlend.get(); }
    const BlendDefinition& Definition() const { return _definition; }

    float TimeInBlend() const { return _timeInBlend; }
    void SetTimeInBlend(float t) { _timeInBlend = t; }
    float Duration() const { return _duration; }
    void SetDuration(float d) { _duration = d; }
    bool IsComplete() const { return !(_timeInBlend < _duration); }
    // Weight of the target: the definition's curve at time ÷ duration.
    float BlendWeight() const;
    // The nesting depth: 1 for a blend between two cameras.
    int Depth() const { return _sourceBlend ? _sourceBlend->Depth() + 1 : 1; }
    bool Uses(const VirtualCameraBase* camera) const;

    // Advances this blend and the ones under it.
    void Advance(float dt);
    // The blended state now.
    CameraState State();

    // Replaces a nested source blend by its current state (bounds the nesting).
    void FlattenSource();

private:
    std::unique_ptr<CameraBlend> _sourceBlend;
    Ref<VirtualCameraBase> _source;
    CameraState _sourceState;  // last known state of the source
    Ref<VirtualCameraBase> _target;
    CameraState _targetState;
    BlendDefinition _definition;
    float _timeInBlend = 0;
    float _duration = 0;
};

// The live camera and its blend, for the brain and the cameras that choose among children.
class CameraChooser {
public:
    static constexpr int MAX_BLEND_DEPTH = 8;

    // Makes `live` the live camera (a blend with `definition` from what was shown, unless
    // nothing was shown or it is a cut) or, when it already is, advances the blend by `dt`.
    // True when the live camera changed.
    bool Update(VirtualCameraBase* live, const BlendDefinition& definition, float dt);
    CameraState State();
    bool HasState() const { return _hasState; }
    VirtualCameraBase* Live() const { return _live.Get(); }
    // The running blend, none when the live camera is shown alone.
    CameraBlend* ActiveBlend() const { return _blend.get(); }
    bool IsLive(const VirtualCameraBase* camera) const;
    void Reset();

private:
    Ref<VirtualCameraBase> _live;
    std::unique_ptr<CameraBlend> _blend;
    CameraState _last;
    bool _hasState = false;
};

class VirtualCameraBase : public Component {
    IH_ABSTRACT_CLASS(VirtualCameraBase, Component)

public:
    int priority = 10;

    int Priority() const { return priority; }
    void SetPriority(int p) { priority = p; }
    // The state of the last update.
    const CameraState& State() const { return _state; }
    // The choosing or mixing camera above this one, none for a top-level camera.
    VirtualCameraBase* ParentCamera() const;
    // Whether a brain shows this camera (alone, in a blend, or through a parent camera).
    bool IsLive() const;
    // Cameras that choose among or mix their child objects' cameras.
    virtual bool HasChildCameras() const { return false; }
    // Whether this camera shows `child` (one of its child cameras) now; a mix shows all.
    virtual bool ShowsChild(const VirtualCameraBase* /*child*/) const { return true; }
    // Enabled virtual cameras on the direct child objects, in child order.
    std::vector<VirtualCameraBase*> ChildCameras() const;
    // When enabled last (ties of priority go to the later).
    uint64_t ActivationSequence() const { return _activation; }
    // Forgets the previous state: the next update places the camera without damping.
    void PreviousStateIsInvalid() { _previousValid = false; }

    void OnEnable() override;
    void OnDisable() override;

    // Once per service pass (children of choosing cameras first).
    void UpdateCamera(float dt, uint64_t pass);

protected:
    VirtualCameraBase() = default;
    // Computes _state; `previousValid` is false on the first update after enabling.
    virtual void ComputeState(float dt, bool previousValid) = 0;
    // Writes _state into the object's transform.
    void PlaceObject();
    // Updates every child camera for this pass.
    void UpdateChildren(float dt);

    CameraState _state;
    uint64_t _pass = 0;

private:
    uint64_t _activation = 0;
    bool _previousValid = false;
};

enum class BindingMode {
    WorldSpace = 0,               // offset along the world's axes
    LockToTarget = 1,             // offset in the target's local space
    LockToTargetWithWorldUp = 2,  // offset turned with the target's heading only
};

// A single camera: follows a target at an offset with damping, aims at a target or keeps
// its own rotation.
class VirtualCamera : public VirtualCameraBase {
    IH_CLASS(VirtualCamera, VirtualCameraBase)

public:
    Ref<SceneObject> follow;  // none: the camera stays where its object is
    Vec3 followOffset{0, 0, -10};
    BindingMode bindingMode = BindingMode::WorldSpace;
    Vec3 followDamping{1, 1, 1};  // seconds to close 99% of the gap, per world axis; 0: rigid
    Ref<SceneObject> lookAt;      // none: the camera keeps its object's rotation
    Vec3 lookAtOffset{0, 0, 0};
    float aimDamping = 0;  // seconds
    float fieldOfView = 60;

protected:
    void ComputeState(float dt, bool previousValid) override;
};

struct FreeLookRig {
    IH_RECORD(FreeLookRig)
public:
    float height = 2;
    float radius = 6;
};

// Orbits its target: heading `xAxis` degrees, `yAxis` from the bottom rig (0) through the
// middle rig (0.5) to the top rig (1), always aiming at the look-at target.
class FreeLook : public VirtualCameraBase {
    IH_CLASS(FreeLook, VirtualCameraBase)

public:
    Ref<SceneObject> follow;
    Ref<SceneObject> lookAt;  // none: the follow target
    float xAxis = 0;          // degrees; 0 looks along the world's +z
    float yAxis = 0.5f;
    FreeLookRig topRig{4.5f, 2};
    FreeLookRig middleRig{2.5f, 4};
    FreeLookRig bottomRig{0.4f, 2};
    float damping = 0.5f;  // seconds
    float fieldOfView = 60;

    // The orbit position around a target position.
    Vec3 OrbitPosition(const Vec3& target) const;

protected:
    void ComputeState(float dt, bool previousValid) override;
};

// Shows the child camera of highest priority that sees its look-at target; blends between
// children with `defaultBlend`. Without a line-of-sight test every child sees its target.
class ClearShot : public VirtualCameraBase {
    IH_CLASS(ClearShot, VirtualCameraBase)

public:
    BlendDefinition defaultBlend;

    bool HasChildCameras() const override { return true; }
    bool ShowsChild(const VirtualCameraBase* child) const override {
        return _chooser.IsLive(child);
    }
    VirtualCameraBase* LiveChild() const { return _chooser.Live(); }
    const CameraChooser& Chooser() const { return _chooser; }

protected:
    void ComputeState(float dt, bool previousValid) override;

private:
    CameraChooser _chooser;
};

struct StateDrivenInstruction {
    IH_RECORD(StateDrivenInstruction)
public:
    std::string state;  // a state name of the animator's layer
    Ref<VirtualCameraBase> camera;
};

// Shows the child camera that the animator's current state names; the first child when
// no instruction matches.
class StateDrivenCamera : public VirtualCameraBase {
    IH_CLASS(StateDrivenCamera, VirtualCameraBase)

public:
    Ref<AnimationController> animatedTarget;
    int layerIndex = 0;
    std::vector<StateDrivenInstruction> instructions;
    BlendDefinition defaultBlend;

    bool HasChildCameras() const override { return true; }
    bool ShowsChild(const VirtualCameraBase* child) const override {
        return _chooser.IsLive(child);
    }
    VirtualCameraBase* LiveChild() const { return _chooser.Live(); }
    const CameraChooser& Chooser() const { return _chooser; }

protected:
    void ComputeState(float dt, bool previousValid) override;

private:
    CameraChooser _chooser;
};

// The weighted mix of its child cameras; `weights` by child order (missing: 0).
class MixingCamera : public VirtualCameraBase {
    IH_CLASS(MixingCamera, VirtualCameraBase)

public:
    std::vector<float> weights;

    bool HasChildCameras() const override { return true; }

protected:
    void ComputeState(float dt, bool previousValid) override;
};

struct BlendListInstruction {
    IH_RECORD(BlendListInstruction)
public:
    Ref<VirtualCameraBase> camera;
    float hold = 2;         // seconds on this camera after blending to it
    BlendDefinition blend;  // into this camera (unused for the first)
};

// Plays its instructions in order from the moment it is enabled; the last one holds, or
// the sequence starts again when `loop` is set.
class BlendListCamera : public VirtualCameraBase {
    IH_CLASS(BlendListCamera, VirtualCameraBase)

public:
    std::vector<BlendListInstruction> instructions;
    bool loop = false;

    bool HasChildCameras() const override { return true; }
    bool ShowsChild(const VirtualCameraBase* child) const override {
        return _chooser.IsLive(child);
    }
    int CurrentInstruction() const { return _current; }
    const CameraChooser& Chooser() const { return _chooser; }
    void OnEnable() override;

protected:
    void ComputeState(float dt, bool previousValid) override;

private:
    CameraChooser _chooser;
    int _current = 0;
    float _elapsed = 0;  // on the current instruction
};

// The controller of the real camera: lives on the object of an ih::Camera.
class CameraBrain : public Component {
    IH_CLASS(CameraBrain, Component)

public:
    BlendDefinition defaultBlend;  // how the next change of live camera blends
    bool ignoreTimeScale = true;   // blends and damping on real time

    // (incoming, outgoing) when the live camera changes.
    Event<VirtualCameraBase*, VirtualCameraBase*> CameraActivated;

    VirtualCameraBase* ActiveVirtualCamera() const { return _chooser.Live(); }
    // The first entry of the blend stack: the running blend, none when not blending.
    CameraBlend* ActiveBlend() const { return _chooser.ActiveBlend(); }
    bool IsBlending() const { return ActiveBlend() != nullptr; }
    bool IsLive(const VirtualCameraBase* camera) const;
    const CameraState& CurrentState() const { return _current; }
    Camera* OutputCamera() const;

    void OnEnable() override;
    void OnDisable() override;

    // Picks the live camera, advances the blend and moves the camera (the service calls it).
    void UpdateBrain(float dt);

private:
    CameraChooser _chooser;
    CameraState _current;
};

// The per-engine registry of virtual cameras and brains; it runs them every frame.
class VirtualCameraService final : public EngineService {
public:
    static constexpr int SYSTEM_ORDER = 0;  // FramePhase::LateFrame

    VirtualCameraService();
    static VirtualCameraService& Get();
    static VirtualCameraService* Find();

    // Whether the line from a camera to its target is clear (ClearShot); none: always.
    using LineOfSightTest = std::function<bool(const Vec3& from, const Vec3& to)>;
    void SetLineOfSightTest(LineOfSightTest test) { _lineOfSight = std::move(test); }
    bool HasLineOfSight(const Vec3& from, const Vec3& to) const {
        return !_lineOfSight || _lineOfSight(from, to);
    }

    // Enabled cameras, in enabling order.
    const std::vector<VirtualCameraBase*>& Cameras() const { return _cameras; }
    const std::vector<CameraBrain*>& Brains() const { return _brains; }
    // The enabled top-level camera of highest priority (latest enabled on a tie).
    VirtualCameraBase* HighestPriorityCamera() const;

    // One pass: every camera, then every brain (the LateFrame system).
    void Update();

    void Add(VirtualCameraBase* c);
    void Remove(VirtualCameraBase* c);
    void Add(CameraBrain* b);
    void Remove(CameraBrain* b);
    uint64_t NextActivation() { return ++_activations; }

private:
    std::vector<VirtualCameraBase*> _cameras;
    std::vector<CameraBrain*> _brains;
    LineOfSightTest _lineOfSight;
    uint64_t _activations = 0;
    uint64_t _pass = 0;
    Subscription _system;
};

}  // namespace ih

IH_ENUM(ih::BlendStyle, Cut, EaseInOut, EaseIn, EaseOut, HardIn, HardOut, Linear, Custom)
IH_ENUM(ih::BindingMode, WorldSpace, LockToTarget, LockToTargetWithWorldUp)
