// The camera manager: name-addressable virtual cameras on top of the platform's
// virtual-camera service, transitions between them, and procedural shakes.
//
// CameraManager (a single instance on the real camera's object, beside the CameraBrain)
// keeps the managed cameras and the current one. A transition copies a Transition
// template, sets the brain's default blend from it and swaps priorities (the camera left
// gets -1 and is switched off, the camera entered gets 1 and is switched on), so the brain
// blends to it; the transition's callback runs when its duration has passed in real time.
// Shakes are offsets of the real camera's view, applied after the brain has placed it.
//
// Content names the settings classes in full ("PallimorTools.CameraManager.Transition")
// where another module has a class of the same short name.
#pragma once

#include "core/Singleton.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/camera/VirtualCamera.hpp"
#include "platform/math/Curve.hpp"
#include "platform/reflect/Enum.hpp"

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ih {
class Camera;
}

namespace PallimorTools::CameraManager {

class ManagedCamera;
class CameraManager;

enum class UpdateDurationTypes { Both = 0, Shorter = 1, Longer = 2 };

// A blend between two managed cameras. Authored assets are templates: every use plays a
// copy (Create makes new ones).
class Transition final : public ih::SettingsAsset, public std::enable_shared_from_this<Transition> {
    IH_CLASS(Transition, ih::SettingsAsset)

public:
    using UpdateDurationTypes = ::PallimorTools::CameraManager::UpdateDurationTypes;

    float duration = 0.5f;  // seconds of blend
    ih::BlendStyle style = ih::BlendStyle::EaseInOut;
    ih::AnimationCurve curve;  // the easing of style Custom

    // Set by Play.
    ih::Ref<ManagedCamera> managedCameraOut;
    ih::Ref<ManagedCamera> managedCameraIn;
    std::function<void()> callback;  // when the blend ends
    ih::RoutineHandle callbackEndBlend;
    float progression = 0;  // 0 … 1, as measured by the end-of-blend watch
    bool isKilled = false;

    float Duration() const { return duration; }
    ih::BlendStyle Style() const { return style; }
    const ih::AnimationCurve& Curve() const { return curve; }

    static std::shared_ptr<Transition> Create(float duration, ih::BlendStyle style);
    static std::shared_ptr<Transition> Create(float duration, const ih::AnimationCurve& curve);
    // A fresh copy of the authored values (the run-time fields start empty).
    std::shared_ptr<Transition> Copy() const;

    // Sets the brain's default blend, swaps the two cameras and starts the end-of-blend
    // watch; without both cameras the callback runs at once.
    void Play(ManagedCamera* out, ManagedCamera* in, std::function<void()> callback);
    // Stops an unfinished watch, calling the callback when asked.
    void Kill(bool callback);
    // Changes the duration of the brain's running blend, keeping its progress; the watch
    // follows so the callback still runs when the blend ends.
    void UpdateDuration(float duration, UpdateDurationTypes type);

private:
    static ih::Routine EndOfBlendWatch(std::shared_ptr<Transition> keep, Transition* self);
    // Calls a copy of the callback, which may start the next transition.
    void RunCallback();
    double _watchStart = 0;  // real time the watch counts from
};

enum class SmoothTypes { Constant = 0, EaseIn = 1, EaseOut = 2, EaseInOut = 3 };
enum class NoiseTypes { Perlin = 0, Sin = 1 };

// A procedural shake of the view. Authored assets are templates; ShakePlay runs a copy.
class Shake final : public ih::SettingsAsset, public std::enable_shared_from_this<Shake> {
    IH_CLASS(Shake, ih::SettingsAsset)

public:
    using SmoothTypes = ::PallimorTools::CameraManager::SmoothTypes;
    using NoiseTypes = ::PallimorTools::CameraManager::NoiseTypes;

    static constexpr float TRANSITION_DURATION = 1.0f;
    static constexpr float SEED_RANGE = 1000.0f;

    SmoothTypes smooth = SmoothTypes::EaseOut;
    NoiseTypes noise = NoiseTypes::Perlin;
    ih::Vec3 moveExtent{0.0f};    // world units
    ih::Vec3 rotateExtent{0.0f};  // degrees
    float speed = 1;
    bool loop = false;
    float duration = 1;  // seconds
    ih::Vec3 seed{0.0f};
    float startTime = 0;  // game time

    // A looping shake.
    static std::shared_ptr<Shake> Create(SmoothTypes smooth, NoiseTypes noise, ih::Vec3 moveExtent,
                                         ih::Vec3 rotateExtent, float speed);
    // A timed shake.
    static std::shared_ptr<Shake> Create(SmoothTypes smooth, NoiseTypes noise, ih::Vec3 moveExtent,
                                         ih::Vec3 rotateExtent, float speed, float duration);
    static std::shared_ptr<Shake> Create(SmoothTypes smooth, NoiseTypes noise, ih::Vec3 moveExtent,
                                         ih::Vec3 rotateExtent, float speed, bool loop,
                                         float duration);
    std::shared_ptr<Shake> Copy() const;

    // Starts now with a random seed; a looping shake fades in over 1 s or starts at full
    // strength, then holds.
    void Initialize();
    // The manager plays a copy of this shake.
    std::shared_ptr<Shake> Play();
    // Looping shakes and those longer than 1 s fade out over 1 s (at once when immediate);
    // shorter timed shakes run out by themselves.
    void Stop(bool immediate);
    // This frame's offset and rotation, as a matrix.
    ih::Mat4 ComputeMatrix() const;
    bool IsDone() const;
    // sin(elapsed ÷ duration × π/2), clamped: 0 … 1, fast at first.
    float Progress() const;
    ih::Vec3 AdjustExtents(const ih::Vec3& extents, SmoothTypes smoothing) const;
};

// Names for the two assets inside classes whose members are called Transition.
using CameraTransition = Transition;
using CameraShake = Shake;

// On a virtual camera's object: makes it a camera the manager can switch to.
class ManagedCamera : public ih::Component {
    IH_CLASS(ManagedCamera, ih::Component)

public:
    CameraTransition* defaultTransition = nullptr;  // none: the manager's
    bool activate = true;                           // counts as active
    bool stayActivate = false;                      // never switch the object off
    bool setCurrentAtAwake = false;
    ih::Ref<ih::VirtualCameraBase> virtualCameraBase;  // found on the object when not authored

    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    // Finds the virtual camera on the object.
    virtual void Reset();

    void Activate(bool awake);
    void Deactivate();
    bool IsActive() const { return activate; }
    void SetPriority(int priority);

    // With its own default transition when set, else the manager's.
    void Transition(std::function<void()> callback = {});
    void Transition(const CameraTransition* transition, std::function<void()> callback = {});
    void Transition(float duration, std::function<void()> callback = {});
    void Transition(float duration, ih::BlendStyle style, std::function<void()> callback = {});
    void Transition(float duration, const ih::AnimationCurve& curve,
                    std::function<void()> callback = {});
    void TransitionBySpeed(float speed, std::function<void()> callback = {},
                           float maxDuration = std::numeric_limits<float>::infinity());
    void TransitionBySpeed(float speed, ih::BlendStyle style, std::function<void()> callback = {},
                           float maxDuration = std::numeric_limits<float>::infinity());
    void TransitionBySpeed(float speed, const ih::AnimationCurve& curve,
                           std::function<void()> callback = {},
                           float maxDuration = std::numeric_limits<float>::infinity());

    void Awake() override;
    void OnDestroy() override;
};

class ManagedVirtualCamera : public ManagedCamera {
    IH_CLASS(ManagedVirtualCamera, ManagedCamera)
public:
    ih::Ref<ih::VirtualCamera> virtualCamera;
    void Reset() override;
    ih::VirtualCamera* VirtualCamera() const { return virtualCamera.Get(); }
};

class ManagedFreeLook : public ManagedCamera {
    IH_CLASS(ManagedFreeLook, ManagedCamera)
public:
    ih::Ref<ih::FreeLook> freeLook;
    void Reset() override;
    ih::FreeLook* FreeLook() const { return freeLook.Get(); }
};

class ManagedClearShot : public ManagedCamera {
    IH_CLASS(ManagedClearShot, ManagedCamera)
public:
    ih::Ref<ih::ClearShot> clearShot;
    void Reset() override;
    ih::ClearShot* ClearShot() const { return clearShot.Get(); }
};

class ManagedStateDrivenCamera : public ManagedCamera {
    IH_CLASS(ManagedStateDrivenCamera, ManagedCamera)
public:
    ih::Ref<ih::StateDrivenCamera> stateDrivenCamera;
    void Reset() override;
    ih::StateDrivenCamera* StateDrivenCamera() const { return stateDrivenCamera.Get(); }
};

class ManagedMixingCamera : public ManagedCamera {
    IH_CLASS(ManagedMixingCamera, ManagedCamera)
public:
    ih::Ref<ih::MixingCamera> mixingCamera;
    void Reset() override;
    ih::MixingCamera* MixingCamera() const { return mixingCamera.Get(); }
};

class ManagedBlendListCamera : public ManagedCamera {
    IH_CLASS(ManagedBlendListCamera, ManagedCamera)
public:
    ih::Ref<ih::BlendListCamera> blendListCamera;
    void Reset() override;
    ih::BlendListCamera* BlendListCamera() const { return blendListCamera.Get(); }
};

class CameraManager final : public Core::DesignPatterns::Singleton<CameraManager> {
    IH_CLASS(CameraManager, Core::DesignPatterns::Singleton<CameraManager>)

public:
    // After the brain has placed the camera (FramePhase::LateFrame).
    static constexpr int SHAKE_SYSTEM_ORDER = ih::VirtualCameraService::SYSTEM_ORDER + 100;

    ih::Ref<ih::Camera> camera;            // found on the object when not authored
    ih::Ref<ih::CameraBrain> cameraBrain;  // found on the object when not authored
    CameraTransition* defaultTransition = nullptr;

    ih::Camera* Camera() const;
    ih::CameraBrain* CameraBrain() const;
    const CameraTransition* DefaultTransition() const { return defaultTransition; }
    ManagedCamera* CurrentManagedCamera() const { return currentManagedCamera.Get(); }
    const std::shared_ptr<CameraTransition>& CurrentTransition() const { return currentTransition; }
    // In registration order.
    const std::vector<ih::Ref<ManagedCamera>>& ManagedCameras() const { return managedCameras; }

    // The last registered camera whose object has that name; none (and an error) otherwise.
    ManagedCamera* GetManagedCamera(const std::string& name) const;
    ManagedCamera* GetManagedCamera(int index) const;
    void AddManagedCamera(ManagedCamera* camera);
    void RemoveManagedCamera(ManagedCamera* camera);

    // To `camera` (none: leave the current one and have none), with `transition` (none: a
    // 0.5 s EaseInOut blend). Ignored when it already is the current camera; a running
    // transition is killed without its callback.
    void Transition(ManagedCamera* camera, const CameraTransition* transition,
                    std::function<void()> callback = {});
    void Transition(ManagedCamera* camera, float duration, std::function<void()> callback = {});
    void Transition(ManagedCamera* camera, float duration, ih::BlendStyle style,
                    std::function<void()> callback = {});
    void Transition(ManagedCamera* camera, float duration, const ih::AnimationCurve& curve,
                    std::function<void()> callback = {});
    // The duration from the distance to the camera at `speed` units per second.
    void TransitionBySpeed(ManagedCamera* camera, float speed, std::function<void()> callback = {},
                           float maxDuration = std::numeric_limits<float>::infinity());
    void TransitionBySpeed(ManagedCamera* camera, float speed, ih::BlendStyle style,
                           std::function<void()> callback = {},
                           float maxDuration = std::numeric_limits<float>::infinity());
    void TransitionBySpeed(ManagedCamera* camera, float speed, const ih::AnimationCurve& curve,
                           std::function<void()> callback = {},
                           float maxDuration = std::numeric_limits<float>::infinity());
    // min(distance from the manager to the camera's virtual camera ÷ speed, maxDuration);
    // 0 for a speed that is not positive.
    float DurationFromSpeed(const ManagedCamera* camera, float speed, float maxDuration) const;
    void UpdateCurrentTransitionDuration(float duration, UpdateDurationTypes type);

    // --- shakes (class-wide) ---
    static std::shared_ptr<CameraShake> ShakePlay(const CameraShake* shake);
    static std::shared_ptr<CameraShake> ShakePlay(SmoothTypes smooth, NoiseTypes noise,
                                                  ih::Vec3 moveExtent, ih::Vec3 rotateExtent,
                                                  float speed);
    static std::shared_ptr<CameraShake> ShakePlay(SmoothTypes smooth, NoiseTypes noise,
                                                  ih::Vec3 moveExtent, ih::Vec3 rotateExtent,
                                                  float speed, float duration);
    static void ShakeStopAll(bool immediate);
    // The running shakes, oldest first.
    static const std::vector<std::shared_ptr<CameraShake>>& Shakes();
    // Combines the shakes into the camera's view, dropping finished ones (the LateFrame
    // system; tests may call it).
    void ApplyShakes();

    void Awake() override;
    void OnDestroy() override;

private:
    std::shared_ptr<CameraTransition> currentTransition;
    ih::Ref<ManagedCamera> currentManagedCamera;
    std::vector<ih::Ref<ManagedCamera>> managedCameras;
    ih::Subscription _shakeSystem;
};

}  // namespace PallimorTools::CameraManager

IH_ENUM(PallimorTools::CameraManager::UpdateDurationTypes, Both, Shorter, Longer)
IH_ENUM(PallimorTools::CameraManager::SmoothTypes, Constant, EaseIn, EaseOut, EaseInOut)
IH_ENUM(PallimorTools::CameraManager::NoiseTypes, Perlin, Sin)
