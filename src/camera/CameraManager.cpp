/*
 * Switches between managed cameras with timed blends and shakes the view. The overloads of
 * ManagedCamera and CameraManager end in one CameraManager::Transition, which kills the running
 * transition, copies the requested one and plays it. Play hands the blend settings to the camera
 * brain, swaps the two cameras' priorities and starts a routine that reports the end of the blend.
 * Shakes are separate: ShakePlay puts initialized copies into a list kept by the engine, and the
 * manager's late-frame system combines them into one view offset until each is done. The live
 * camera's name also goes into the state report.
 */
#include "camera/CameraManager.hpp"

#include "platform/app/Application.hpp"
#include "platform/log/Log.hpp"
#include "platform/math/Random.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/Time.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace CM = PallimorTools::CameraManager;

// Lists the same fields that Copy carries over. The playback state (progression, callback, watch)
// is in neither, so keep the two in step when adding a setting.
IH_TYPE(PallimorTools::CameraManager::Transition) {
    t.Field("duration", &CM::Transition::duration);
    t.Field("style", &CM::Transition::style);
    t.Field("curve", &CM::Transition::curve);
}
// Here too the list matches Shake::Copy, including the seed and start time that Initialize
// overwrites when the shake is played.
IH_TYPE(PallimorTools::CameraManager::Shake) {
    using S = CM::Shake;
    t.Field("smooth", &S::smooth);
    t.Field("noise", &S::noise);
    t.Field("moveExtent", &S::moveExtent);
    t.Field("rotateExtent", &S::rotateExtent);
    t.Field("speed", &S::speed);
    t.Field("loop", &S::loop);
    t.Field("duration", &S::duration);
    t.Field("seed", &S::seed);
    t.Field("startTime", &S::startTime);
}
IH_TYPE(PallimorTools::CameraManager::ManagedCamera) {
    using M = CM::ManagedCamera;
    t.Field("defaultTransition", &M::defaultTransition);
    t.Field("activate", &M::activate);
    t.Field("stayActivate", &M::stayActivate);
    t.Field("setCurrentAtAwake", &M::setCurrentAtAwake);
    t.Field("virtualCameraBase", &M::virtualCameraBase);
}
IH_TYPE(PallimorTools::CameraManager::ManagedVirtualCamera) {
    t.Field("virtualCamera", &CM::ManagedVirtualCamera::virtualCamera);
}
IH_TYPE(PallimorTools::CameraManager::ManagedFreeLook) {
    t.Field("freeLook", &CM::ManagedFreeLook::freeLook);
}
IH_TYPE(PallimorTools::CameraManager::ManagedClearShot) {
    t.Field("clearShot", &CM::ManagedClearShot::clearShot);
}
IH_TYPE(PallimorTools::CameraManager::ManagedStateDrivenCamera) {
    t.Field("stateDrivenCamera", &CM::ManagedStateDrivenCamera::stateDrivenCamera);
}
IH_TYPE(PallimorTools::CameraManager::ManagedMixingCamera) {
    t.Field("mixingCamera", &CM::ManagedMixingCamera::mixingCamera);
}
IH_TYPE(PallimorTools::CameraManager::ManagedBlendListCamera) {
    t.Field("blendListCamera", &CM::ManagedBlendListCamera::blendListCamera);
}
IH_TYPE(PallimorTools::CameraManager::CameraManager) {
    using C = CM::CameraManager;
    t.Field("camera", &C::camera);
    t.Field("cameraBrain", &C::cameraBrain);
    t.Field("defaultTransition", &C::defaultTransition);
}

namespace PallimorTools::CameraManager {
namespace {

// The watch of a blend is timed on the unscaled clock, whereas shakes read ih::Time::GetTime.
double RealNow() {
    return ih::Engine::Current().GetTime().unscaledTime;
}

// Class-wide shakes, per run.
struct ShakeRegistry final : ih::EngineService {
    // Shared with the callers of ShakePlay: the pointer they get is the shake playing here, so
    // calling Stop on it takes effect.
    std::vector<std::shared_ptr<CameraShake>> shakes;
};

ShakeRegistry& Shaking() {
    return ih::Engine::Current().GetService<ShakeRegistry>();
}

// May be null, for example while things are being torn down, so each caller checks the result.
CameraManager* Manager() {
    return CameraManager::Registered();
}

}  // namespace

// --- transitions -----------------------------------------------------------------------

std::shared_ptr<Transition> Transition::Create(float duration, ih::BlendStyle style) {
    // Has to be owned by a shared_ptr, because Play hands weak_from_this().lock() to its watch to
    // keep the transition alive.
    auto t = std::make_shared<Transition>();
    t->duration = duration;
    t->style = style;
    return t;
}

std::shared_ptr<Transition> Transition::Create(float duration, const ih::AnimationCurve& curve) {
    // The Custom style goes along with the curve to the brain, in place of one of the named
    // styles.
    auto t = Create(duration, ih::BlendStyle::Custom);
    t->curve = curve;
    return t;
}

// Copies the settings and none of the playback state, so one transition can serve as a template
// for many plays.
std::shared_ptr<Transition> Transition::Copy() const {
    auto t = Create(duration, style);
    t->curve = curve;
    return t;
}

ih::Routine Transition::EndOfBlendWatch(std::shared_ptr<Transition> keep, Transition* self) {
    (void)keep;  // the copy lives while its watch runs
    self->_watchStart = RealNow();
    while (true) {
        const double elapsed = RealNow() - self->_watchStart;
        // Start and duration are read anew on each pass, which is how UpdateDuration can retime a
        // running watch. With a duration of 0.5, 0.2 seconds in gives a progression of 0.4. A
        // duration of zero ends on the first pass.
        if (!(elapsed < double(self->duration))) break;
        self->progression = float(elapsed / double(self->duration));
        co_await ih::NextFrame{};
    }
    // Must be 1 before the callback runs: if the callback starts another transition, Kill then
    // sees this one as finished and does not stop the routine it is being called from.
    self->progression = 1;
    self->RunCallback();
}

void Transition::RunCallback() {
    if (!callback) return;
    // Calls a copy, because the callback may start a transition that replaces this one, and the
    // function must outlive its own call.
    auto done = callback;
    done();
}

void Transition::Play(ManagedCamera* out, ManagedCamera* in, std::function<void()> onEnd) {
    managedCameraOut = out;
    managedCameraIn = in;
    callback = std::move(onEnd);
    CameraManager* manager = Manager();
    // The brain's default blend is replaced for good, not just for this switch. It is set before
    // the priorities change so that the switch uses this style, duration and curve.
    if (ih::CameraBrain* brain = manager ? manager->CameraBrain() : nullptr)
        brain->defaultBlend = {style, duration, curve};
    // The outgoing camera drops to -1 and the incoming one rises to 1, so between the two the
    // brain prefers the new one. Either may be null.
    if (out) {
        out->Deactivate();
        out->SetPriority(-1);
    }
    if (in) {
        in->Activate(false);
        in->SetPriority(1);
    }
    // A blend takes two cameras and an active manager to run the watch. Otherwise, as with the
    // very first camera, the transition counts as done at once and the callback runs before Play
    // returns.
    if (out && in && manager && manager->Owner().ActiveInHierarchy()) {
        callbackEndBlend = manager->StartRoutine(EndOfBlendWatch(weak_from_this().lock(), this));
        return;
    }
    progression = 1;
    RunCallback();
}

void Transition::Kill(bool withCallback) {
    // A finished transition has already reported its end, so killing it does nothing and cannot
    // run the callback twice.
    if (!(progression < 1)) return;
    isKilled = true;
    // Without a manager there is no routine to stop, but the transition is still marked as killed
    // and its handle cleared.
    if (CameraManager* manager = Manager()) manager->StopRoutine(callbackEndBlend);
    callbackEndBlend = {};
    if (withCallback) RunCallback();
}

// Retimes the blend in progress. The limits compare the new length with the time left: in a 2
// second blend at 0.5, 1.5 seconds remain, so a new duration of 1 passes as Shorter and not as
// Longer.
void Transition::UpdateDuration(float newDuration, UpdateDurationTypes type) {
    CameraManager* manager = Manager();
    ih::CameraBrain* brain = manager ? manager->CameraBrain() : nullptr;
    ih::CameraBlend* blend = brain ? brain->ActiveBlend() : nullptr;
    if (!blend || blend->IsComplete()) return;
    const float remaining = blend->Duration() - blend->TimeInBlend();
    const bool apply = type == UpdateDurationTypes::Both ||
                       (type == UpdateDurationTypes::Shorter && newDuration <= remaining) ||
                       (type == UpdateDurationTypes::Longer && newDuration >= remaining);
    if (!apply) return;
    // Keeps the share already blended so the picture does not jump. At 0.5 of 2 seconds the share
    // is 0.25, so with a new duration of 1 the blend stands at 0.25 and has 0.75 seconds to go.
    const float fraction = blend->Duration() > 0 ? blend->TimeInBlend() / blend->Duration() : 1.0f;
    blend->SetTimeInBlend(fraction * newDuration);
    blend->SetDuration(newDuration);
    if (callbackEndBlend.IsRunning()) {
        // The watch keeps measuring the same blend.
        const double watchFraction =
            duration > 0 ? (RealNow() - _watchStart) / double(duration) : 1.0;
        // Moves the start so that the same share has passed under the new duration: 0.25 of 1
        // second puts it 0.25 seconds back. The share must be computed before `duration` is
        // overwritten on the next line.
        _watchStart = RealNow() - watchFraction * double(newDuration);
        duration = newDuration;
    }
}

// --- shakes ----------------------------------------------------------------------------

std::shared_ptr<Shake> Shake::Create(SmoothTypes smooth, NoiseTypes noise, ih::Vec3 moveExtent,
                                     ih::Vec3 rotateExtent, float speed, bool loop,
                                     float duration) {
    auto s = std::make_shared<Shake>();
    s->smooth = smooth;
    s->noise = noise;
    s->moveExtent = moveExtent;
    s->rotateExtent = rotateExtent;
    s->speed = speed;
    s->loop = loop;
    s->duration = duration;
    return s;
}

std::shared_ptr<Shake> Shake::Create(SmoothTypes smooth, NoiseTypes noise, ih::Vec3 moveExtent,
                                     ih::Vec3 rotateExtent, float speed) {
    // Without a duration the shake loops until stopped, and TRANSITION_DURATION serves as the
    // length of its ease-in.
    return Create(smooth, noise, moveExtent, rotateExtent, speed, true, TRANSITION_DURATION);
}

std::shared_ptr<Shake> Shake::Create(SmoothTypes smooth, NoiseTypes noise, ih::Vec3 moveExtent,
                                     ih::Vec3 rotateExtent, float speed, float duration) {
    // With a duration the shake plays once and ends by itself.
    return Create(smooth, noise, moveExtent, rotateExtent, speed, false, duration);
}

std::shared_ptr<Shake> Shake::Copy() const {
    auto s = Create(smooth, noise, moveExtent, rotateExtent, speed, loop, duration);
    s->seed = seed;
    s->startTime = startTime;
    return s;
}

void Shake::Initialize() {
    startTime = ih::Time::GetTime();
    // Each axis gets its own random offset into the noise, so the axes do not move in step and two
    // plays of the same shake differ.
    seed = {ih::Random::Range(0.0f, SEED_RANGE), ih::Random::Range(0.0f, SEED_RANGE),
            ih::Random::Range(0.0f, SEED_RANGE)};
    // A loop has no end to ease towards, so its easing out is dropped: EaseInOut becomes EaseIn
    // and EaseOut becomes Constant. Its duration now measures just the ease-in, and Stop adds the
    // fade later.
    if (loop) {
        duration = TRANSITION_DURATION;
        if (smooth == SmoothTypes::EaseInOut) smooth = SmoothTypes::EaseIn;
        if (smooth == SmoothTypes::EaseOut) smooth = SmoothTypes::Constant;
    }
}

std::shared_ptr<Shake> Shake::Play() {
    // This object stays a template. The shake that runs is the returned copy, and that is the one
    // to call Stop on.
    return CameraManager::ShakePlay(this);
}

void Shake::Stop(bool immediate) {
    // A single shake no longer than the fade is left to run out. This also makes a second Stop
    // harmless: the first one clears `loop` and sets this very duration, so the fade does not
    // start over.
    if (!loop && !(duration > TRANSITION_DURATION)) return;
    loop = false;
    smooth = SmoothTypes::EaseOut;
    duration = TRANSITION_DURATION;
    // The fade begins now. For an immediate stop the start is moved back by the whole fade, so
    // Progress already stands at its end and the next ApplyShakes drops the shake.
    startTime = ih::Time::GetTime() - (immediate ? TRANSITION_DURATION : 0.0f);
}

// Runs from 0 to 1 along a quarter sine, fast at first and slow at the end: halfway through the
// time it is already about 0.71. A duration of zero counts as complete.
float Shake::Progress() const {
    const float elapsed = ih::Time::GetTime() - startTime;
    const float t = duration > 0 ? std::clamp(elapsed / duration, 0.0f, 1.0f) : 1.0f;
    return std::sin(t * ih::math::PI * 0.5f);
}

bool Shake::IsDone() const {
    // A looping shake is never done, however long it runs. It can leave the list only after Stop
    // has cleared `loop`.
    return !loop && Progress() >= 1.0f;
}

ih::Vec3 Shake::AdjustExtents(const ih::Vec3& extents, SmoothTypes smoothing) const {
    const float p = Progress();
    switch (smoothing) {
        case SmoothTypes::Constant:
            return extents;
        case SmoothTypes::EaseIn:
            return extents * p;
        case SmoothTypes::EaseOut:
            return extents * (1.0f - p);
        case SmoothTypes::EaseInOut:
            // Rises with p to half the extents and falls back to zero, so the full extents are
            // never reached. As p follows a sine, the peak lies at a third of the duration (sin
            // 30° = 0.5).
            return p < 0.5f ? extents * p : extents * (1.0f - p);
    }
    return extents;
}

ih::Mat4 Shake::ComputeMatrix() const {
    const float t = ih::Time::GetTime();
    // One sample point per axis moves along with time. `speed` stretches the seed as well as the
    // time, so changing it during a shake makes the view jump.
    const ih::Vec3 n = (seed + ih::Vec3(t)) * speed;
    // Both kinds of noise swing around zero. In the Perlin branch a noise value of 0 gives -a, 0.5
    // gives 0 and 1 gives +a, and the sine branch also stays between -a and a.
    auto sample = [&](const ih::Vec3& a) {
        ih::Vec3 out;
        for (int i = 0; i < 3; ++i)
            out[i] = noise == NoiseTypes::Perlin
                         ? 2.0f * a[i] * (ih::PerlinNoise(n[i], n[i]) - 0.5f)
                         : a[i] * std::sin(n[i]);
        return out;
    };
    const ih::Vec3 zero(0.0f);
    const ih::Vec3 offset = moveExtent == zero ? zero : sample(AdjustExtents(moveExtent, smooth));
    ih::Quat rotation(1, 0, 0, 0);
    if (rotateExtent != zero)
        rotation = ih::math::EulerDegrees(sample(AdjustExtents(rotateExtent, smooth)));
    // The rotation applies first and the offset after it, so the offset is not turned by the
    // shake's own rotation.
    return glm::translate(ih::Mat4(1.0f), offset) * glm::mat4_cast(rotation);
}

// --- managed cameras -------------------------------------------------------------------

void ManagedCamera::Reset() {
    virtualCameraBase = GetComponent<ih::VirtualCameraBase>();
}

void ManagedVirtualCamera::Reset() {
    // Has to come first, as it finds the component that the cast then narrows. If the object
    // carries another kind of virtual camera, the cast leaves the typed reference null. The Reset
    // methods below work the same way.
    ManagedCamera::Reset();
    virtualCamera = dynamic_cast<ih::VirtualCamera*>(virtualCameraBase.Get());
}
void ManagedFreeLook::Reset() {
    ManagedCamera::Reset();
    freeLook = dynamic_cast<ih::FreeLook*>(virtualCameraBase.Get());
}
void ManagedClearShot::Reset() {
    ManagedCamera::Reset();
    clearShot = dynamic_cast<ih::ClearShot*>(virtualCameraBase.Get());
}
void ManagedStateDrivenCamera::Reset() {
    ManagedCamera::Reset();
    stateDrivenCamera = dynamic_cast<ih::StateDrivenCamera*>(virtualCameraBase.Get());
}
void ManagedMixingCamera::Reset() {
    ManagedCamera::Reset();
    mixingCamera = dynamic_cast<ih::MixingCamera*>(virtualCameraBase.Get());
}
void ManagedBlendListCamera::Reset() {
    ManagedCamera::Reset();
    blendListCamera = dynamic_cast<ih::BlendListCamera*>(virtualCameraBase.Get());
}

void ManagedCamera::Awake() {
    if (!virtualCameraBase) Reset();
    if (CameraManager* manager = CameraManager::Instance()) manager->AddManagedCamera(this);
    // Activate(true) runs even when the `activate` flag is already set, so OnActivate is called at
    // the start as well. The other branch acts only if the flag was set.
    if (stayActivate)
        Activate(true);
    else
        Deactivate();
    // Cameras start out with the low priority, and a transition raises the one to show. This must
    // stay ahead of the transition below, which would otherwise lose the priority of 1 it just
    // set.
    SetPriority(-1);
    if (setCurrentAtAwake) Transition();
}

void ManagedCamera::OnDestroy() {
    if (CameraManager* manager = Manager()) manager->RemoveManagedCamera(this);
}

void ManagedCamera::Activate(bool awake) {
    // Does nothing for a camera that is already active unless `awake` forces it. OnActivate runs
    // before the object is switched on.
    if (!activate || awake) {
        OnActivate();
        Owner().SetActive(true);
    }
    activate = true;
}

void ManagedCamera::Deactivate() {
    // OnDeactivate runs while the object is still on. With stayActivate the object remains active
    // and only the flag falls, so the next Activate calls OnActivate again.
    if (activate) {
        OnDeactivate();
        if (!stayActivate) Owner().SetActive(false);
    }
    activate = false;
}

void ManagedCamera::SetPriority(int priority) {
    if (ih::VirtualCameraBase* v = virtualCameraBase.Get()) v->SetPriority(priority);
}

void ManagedCamera::Transition(std::function<void()> callback) {
    CameraManager* manager = CameraManager::Instance();
    if (!manager) return;
    // The camera's own default goes first, then the manager's. If both are missing the null is
    // passed on after the warning, and the manager uses its built-in blend.
    const CameraTransition* t =
        defaultTransition ? defaultTransition : manager->DefaultTransition();
    if (!t)
        ih::Log::Warning("Camera " + Owner().Name() +
                         " has no default transition and neither has the camera manager");
    manager->Transition(this, t, std::move(callback));
}

void ManagedCamera::Transition(const CameraTransition* transition, std::function<void()> callback) {
    // As in the overloads that follow, without a manager nothing happens and the callback is not
    // called.
    if (CameraManager* manager = CameraManager::Instance())
        manager->Transition(this, transition, std::move(callback));
}
void ManagedCamera::Transition(float duration, std::function<void()> callback) {
    if (CameraManager* manager = CameraManager::Instance())
        manager->Transition(this, duration, std::move(callback));
}
void ManagedCamera::Transition(float duration, ih::BlendStyle style,
                               std::function<void()> callback) {
    if (CameraManager* manager = CameraManager::Instance())
        manager->Transition(this, duration, style, std::move(callback));
}
void ManagedCamera::Transition(float duration, const ih::AnimationCurve& curve,
                               std::function<void()> callback) {
    if (CameraManager* manager = CameraManager::Instance())
        manager->Transition(this, duration, curve, std::move(callback));
}
void ManagedCamera::TransitionBySpeed(float speed, std::function<void()> callback,
                                      float maxDuration) {
    if (CameraManager* manager = CameraManager::Instance())
        manager->TransitionBySpeed(this, speed, std::move(callback), maxDuration);
}
void ManagedCamera::TransitionBySpeed(float speed, ih::BlendStyle style,
                                      std::function<void()> callback, float maxDuration) {
    if (CameraManager* manager = CameraManager::Instance())
        manager->TransitionBySpeed(this, speed, style, std::move(callback), maxDuration);
}
void ManagedCamera::TransitionBySpeed(float speed, const ih::AnimationCurve& curve,
                                      std::function<void()> callback, float maxDuration) {
    if (CameraManager* manager = CameraManager::Instance())
        manager->TransitionBySpeed(this, speed, curve, std::move(callback), maxDuration);
}

// --- manager ---------------------------------------------------------------------------

void CameraManager::Awake() {
    // Must run first: it settles which manager is the registered one. A duplicate returns on the
    // next line, before it could add a second system that applies the same shakes.
    Singleton::Awake();
    if (Registered() != this) return;  // a second manager goes away
    if (!camera) camera = GetComponent<ih::Camera>();
    if (!cameraBrain) cameraBrain = GetComponent<ih::CameraBrain>();
    // The system's function holds `this`, so the subscription must not outlive the manager;
    // OnDestroy ends it.
    _shakeSystem = ih::Engine::Current().AddSystem(ih::FramePhase::LateFrame, SHAKE_SYSTEM_ORDER,
                                                   [this](float) { ApplyShakes(); });
}

void CameraManager::OnDestroy() {
    _shakeSystem.Unsubscribe();
    // Puts the view back, since a shake may still be under way and nothing would clear its offset
    // once the system is gone.
    if (ih::Camera* c = Camera()) c->ResetViewOffset();
    Singleton::OnDestroy();
}

ih::Camera* CameraManager::Camera() const {
    return camera.Get();
}

ih::CameraBrain* CameraManager::CameraBrain() const {
    return cameraBrain.Get();
}

ManagedCamera* CameraManager::GetManagedCamera(const std::string& name) const {
    // Searches from the newest to the oldest, so when two cameras share a name the one added last
    // is found. References to destroyed cameras are skipped.
    for (auto it = managedCameras.rbegin(); it != managedCameras.rend(); ++it)
        if (ManagedCamera* c = it->Get(); c && c->Owner().Name() == name) return c;
    ih::Log::Error("Unable to find camera " + name + "!");
    return nullptr;
}

ManagedCamera* CameraManager::GetManagedCamera(int index) const {
    // An index is not a lasting handle: adding or removing a camera also drops dead references,
    // and the later entries move down.
    if (index >= 0 && size_t(index) < managedCameras.size())
        if (ManagedCamera* c = managedCameras[size_t(index)].Get()) return c;
    ih::Log::Error("Unable to find camera at index " + std::to_string(index) + "!");
    return nullptr;
}

void CameraManager::AddManagedCamera(ManagedCamera* camera) {
    if (!camera) return;
    // Clears dead references before adding. The loop after it keeps a camera from being listed
    // twice.
    std::erase_if(managedCameras, [](const ih::Ref<ManagedCamera>& r) { return !r; });
    for (const auto& r : managedCameras)
        if (r.Get() == camera) return;
    managedCameras.emplace_back(camera);
}

void CameraManager::RemoveManagedCamera(ManagedCamera* camera) {
    std::erase_if(managedCameras,
                  [&](const ih::Ref<ManagedCamera>& r) { return !r || r.Get() == camera; });
}

void CameraManager::Transition(ManagedCamera* camera, const CameraTransition* transition,
                               std::function<void()> callback) {
    // Asking for the camera that is already current is ignored: a running transition goes on and
    // the new callback is never called.
    if (camera == currentManagedCamera.Get()) return;
    // The replaced transition ends without its callback, so code waiting for its end is not told
    // when another camera takes over midway.
    if (currentTransition) currentTransition->Kill(false);
    // Plays a copy, so that retiming never alters the caller's transition and the caller may free
    // it right after the call. Without one, a blend of 0.5 seconds with EaseInOut is used.
    currentTransition =
        transition ? transition->Copy() : CameraTransition::Create(0.5f, ih::BlendStyle::EaseInOut);
    // Kept while it plays: Play's callback may already start the next transition.
    std::shared_ptr<CameraTransition> playing = currentTransition;
    ManagedCamera* out = currentManagedCamera.Get();
    // Set before Play, whose callback can run at once and may ask for the current camera or start
    // the next transition. The outgoing camera has to be read before this line.
    currentManagedCamera = camera;
    playing->Play(out, camera, std::move(callback));
}

void CameraManager::Transition(ManagedCamera* camera, float duration,
                               std::function<void()> callback) {
    Transition(camera, duration, ih::BlendStyle::EaseInOut, std::move(callback));
}

void CameraManager::Transition(ManagedCamera* camera, float duration, ih::BlendStyle style,
                               std::function<void()> callback) {
    // The raw pointer to a temporary is enough here: it lives until the call returns, and by then
    // the target has made its copy.
    Transition(camera, CameraTransition::Create(duration, style).get(), std::move(callback));
}

void CameraManager::Transition(ManagedCamera* camera, float duration,
                               const ih::AnimationCurve& curve, std::function<void()> callback) {
    Transition(camera, CameraTransition::Create(duration, curve).get(), std::move(callback));
}

float CameraManager::DurationFromSpeed(const ManagedCamera* camera, float speed,
                                       float maxDuration) const {
    // Gives 0 for a missing camera and for a speed that is zero, negative or NaN, so the division
    // below cannot go wrong.
    if (!camera || !(speed > 0)) return 0.0f;
    const ih::VirtualCameraBase* v = camera->virtualCameraBase.Get();
    const ih::Vec3 to = v ? v->GetTransform().Position() : camera->GetTransform().Position();
    // The distance is measured from the manager's own object to the virtual camera. At 10 units
    // and a speed of 4 this is 2.5 seconds, and a maxDuration of 2 cuts it to 2.
    const float d = glm::length(to - GetTransform().Position()) / speed;
    return std::min(d, maxDuration);
}

void CameraManager::TransitionBySpeed(ManagedCamera* camera, float speed,
                                      std::function<void()> callback, float maxDuration) {
    Transition(camera, DurationFromSpeed(camera, speed, maxDuration), std::move(callback));
}

void CameraManager::TransitionBySpeed(ManagedCamera* camera, float speed, ih::BlendStyle style,
                                      std::function<void()> callback, float maxDuration) {
    Transition(camera, DurationFromSpeed(camera, speed, maxDuration), style, std::move(callback));
}

void CameraManager::TransitionBySpeed(ManagedCamera* camera, float speed,
                                      const ih::AnimationCurve& curve,
                                      std::function<void()> callback, float maxDuration) {
    Transition(camera, DurationFromSpeed(camera, speed, maxDuration), curve, std::move(callback));
}

void CameraManager::UpdateCurrentTransitionDuration(float duration, UpdateDurationTypes type) {
    if (currentTransition) currentTransition->UpdateDuration(duration, type);
}

// --- shakes ----------------------------------------------------------------------------

std::shared_ptr<CameraShake> CameraManager::ShakePlay(const CameraShake* shake) {
    if (!shake) return nullptr;
    // Each play gets its own copy, so the same shake can be started several times over and the
    // copies overlap. Initialize sets the start time and seed before the frame system sees the
    // copy.
    std::shared_ptr<CameraShake> copy = shake->Copy();
    copy->Initialize();
    Shaking().shakes.push_back(copy);
    return copy;
}

std::shared_ptr<CameraShake> CameraManager::ShakePlay(SmoothTypes smooth, NoiseTypes noise,
                                                      ih::Vec3 moveExtent, ih::Vec3 rotateExtent,
                                                      float speed) {
    return ShakePlay(CameraShake::Create(smooth, noise, moveExtent, rotateExtent, speed).get());
}

std::shared_ptr<CameraShake> CameraManager::ShakePlay(SmoothTypes smooth, NoiseTypes noise,
                                                      ih::Vec3 moveExtent, ih::Vec3 rotateExtent,
                                                      float speed, float duration) {
    return ShakePlay(
        CameraShake::Create(smooth, noise, moveExtent, rotateExtent, speed, duration).get());
}

void CameraManager::ShakeStopAll(bool immediate) {
    // Leaves the list itself alone: stopped shakes stay in it until ApplyShakes finds them done.
    for (const auto& s : Shaking().shakes)
        s->Stop(immediate);
}

const std::vector<std::shared_ptr<CameraShake>>& CameraManager::Shakes() {
    // A reference to the live list. ShakePlay and ApplyShakes change it, so do not keep iterators
    // into it across frames.
    return Shaking().shakes;
}

void CameraManager::ApplyShakes() {
    auto& shakes = Shaking().shakes;
    ih::Camera* cam = Camera();
    ih::Mat4 m(1.0f);
    // Newest first; a finished shake leaves and the view returns to normal.
    for (size_t i = shakes.size(); i-- > 0;) {
        // The matrices multiply into one offset. Counting the index down also lets the erase below
        // happen inside the loop without skipping an entry.
        m = m * shakes[i]->ComputeMatrix();
        if (shakes[i]->IsDone()) {
            shakes.erase(shakes.begin() + std::ptrdiff_t(i));
            // Clears the offset when a shake leaves. If others remain, the line after the loop
            // sets the combined one again in the same pass.
            if (cam) cam->ResetViewOffset();
        }
    }
    // Without running shakes the view offset is not touched, so nothing is written to the camera
    // in quiet frames.
    if (cam && !shakes.empty()) cam->SetViewOffset(m);
}

}  // namespace PallimorTools::CameraManager

namespace {
// --state-out "camera": the name of the live managed camera.
ih::Json LiveCameraReport() {
    using PallimorTools::CameraManager::CameraManager;
    CameraManager* manager = CameraManager::Instance();
    auto* live = manager ? manager->CurrentManagedCamera() : nullptr;
    // Becomes a JSON null. ReadState accepts only a string under this key, so the bot sees an
    // empty camera name.
    if (!live) return nullptr;
    // The manager records the new camera as a transition starts, so this names the target while
    // the blend is still running.
    return std::string(live->Owner().Name());
}
}  // namespace

IH_STATE_REPORT(85, "camera", LiveCameraReport)
