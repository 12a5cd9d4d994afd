/*
 * Works out the pose of each virtual camera once per frame and moves the real cameras to the one
 * that should show, blending when the choice changes. VirtualCameraService::Update drives it:
 * top-level cameras compute their states, passing the update on to their children, then each
 * CameraBrain picks a camera and writes the result to its own object. CameraChooser holds the live
 * camera and the running blend, both for brains and for cameras that switch between others. States
 * have to be computed before a chooser reads them, so the order within a pass matters.
 */
#include "platform/camera/VirtualCamera.hpp"

#include "platform/anim/AnimationController.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/render/Camera.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>
#include <cmath>

IH_TYPE(ih::BlendDefinition) {
    t.Field("style", &ih::BlendDefinition::style);
    t.Field("duration", &ih::BlendDefinition::duration);
    t.Field("customCurve", &ih::BlendDefinition::customCurve);
}
IH_TYPE(ih::VirtualCameraBase) {
    t.Field("priority", &ih::VirtualCameraBase::priority);
}
IH_TYPE(ih::VirtualCamera) {
    using V = ih::VirtualCamera;
    t.Field("follow", &V::follow);
    t.Field("followOffset", &V::followOffset);
    t.Field("bindingMode", &V::bindingMode);
    t.Field("followDamping", &V::followDamping);
    t.Field("lookAt", &V::lookAt);
    t.Field("lookAtOffset", &V::lookAtOffset);
    t.Field("aimDamping", &V::aimDamping);
    t.Field("fieldOfView", &V::fieldOfView);
}
IH_TYPE(ih::FreeLookRig) {
    t.Field("height", &ih::FreeLookRig::height);
    t.Field("radius", &ih::FreeLookRig::radius);
}
IH_TYPE(ih::FreeLook) {
    using F = ih::FreeLook;
    t.Field("follow", &F::follow);
    t.Field("lookAt", &F::lookAt);
    t.Field("xAxis", &F::xAxis);
    t.Field("yAxis", &F::yAxis);
    t.Field("topRig", &F::topRig);
    t.Field("middleRig", &F::middleRig);
    t.Field("bottomRig", &F::bottomRig);
    t.Field("damping", &F::damping);
    t.Field("fieldOfView", &F::fieldOfView);
}
IH_TYPE(ih::ClearShot) {
    t.Field("defaultBlend", &ih::ClearShot::defaultBlend);
}
IH_TYPE(ih::StateDrivenInstruction) {
    t.Field("state", &ih::StateDrivenInstruction::state);
    t.Field("camera", &ih::StateDrivenInstruction::camera);
}
IH_TYPE(ih::StateDrivenCamera) {
    t.Field("animatedTarget", &ih::StateDrivenCamera::animatedTarget);
    t.Field("layerIndex", &ih::StateDrivenCamera::layerIndex);
    t.Field("instructions", &ih::StateDrivenCamera::instructions);
    t.Field("defaultBlend", &ih::StateDrivenCamera::defaultBlend);
}
IH_TYPE(ih::MixingCamera) {
    t.Field("weights", &ih::MixingCamera::weights);
}
IH_TYPE(ih::BlendListInstruction) {
    t.Field("camera", &ih::BlendListInstruction::camera);
    t.Field("hold", &ih::BlendListInstruction::hold);
    t.Field("blend", &ih::BlendListInstruction::blend);
}
IH_TYPE(ih::BlendListCamera) {
    t.Field("instructions", &ih::BlendListCamera::instructions);
    t.Field("loop", &ih::BlendListCamera::loop);
}
IH_TYPE(ih::CameraBrain) {
    t.Field("defaultBlend", &ih::CameraBrain::defaultBlend);
    t.Field("ignoreTimeScale", &ih::CameraBrain::ignoreTimeScale);
}

namespace ih {

// --- states and blend shapes -----------------------------------------------------------

CameraState CameraState::Lerp(const CameraState& a, const CameraState& b, float t) {
    // Weights outside 0 to 1 are cut off, so a blend never goes past either state.
    t = std::clamp(t, 0.0f, 1.0f);
    CameraState s;
    s.position = glm::mix(a.position, b.position, t);
    s.rotation = glm::normalize(glm::slerp(a.rotation, b.rotation, t));
    s.fieldOfView = a.fieldOfView + (b.fieldOfView - a.fieldOfView) * t;
    return s;
}

namespace {

// Cubic Hermite from (0, 0) to (1, 1) with slopes m0 and m1.
float Hermite01(float t, float m0, float m1) {
    const float t2 = t * t, t3 = t2 * t;
    // With both slopes 0, t = 0.25 gives 0.1875 - 0.03125 = 0.156, a slow start.
    return (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) + (t3 - t2) * m1;
}

// Exponential approach: the part of `amount` covered in `dt` when 99% takes `time`.
float DampFactor(float time, float dt) {
    // Written as a negated test so that NaN lands here too; a damping time of zero covers the
    // whole amount at once.
    if (!(time > 0) || !(dt > 0)) return 1.0f;
    constexpr float LN_100 = 4.60517019f;
    // The result does not depend on the frame rate: with time 1, a step of 0.5 leaves a tenth of
    // the distance, and two such steps leave a hundredth, the same as one step of 1.
    return 1.0f - std::exp(-LN_100 * dt / time);
}

Vec3 Damp(const Vec3& amount, const Vec3& time, float dt) {
    return {amount.x * DampFactor(time.x, dt), amount.y * DampFactor(time.y, dt),
            amount.z * DampFactor(time.z, dt)};
}

Quat Aim(const Vec3& from, const Vec3& to, const Quat& fallback) {
    const Vec3 d = to - from;
    // Points closer than a millionth of a unit give no direction, and normalizing a zero vector
    // would yield NaN.
    if (glm::dot(d, d) < 1e-12f) return fallback;
    return math::LookRotation(glm::normalize(d), math::Up());
}

}  // namespace

float EvaluateBlend(BlendStyle style, float t, const AnimationCurve* custom) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (style) {
        case BlendStyle::Cut:
            return 1.0f;
        case BlendStyle::EaseInOut:
            return Hermite01(t, 0, 0);
        case BlendStyle::EaseIn:
            // Leaves fast and arrives flat: halfway in time the weight is 0.675. EaseOut mirrors
            // it with 0.325.
            return Hermite01(t, 1.4f, 0);
        case BlendStyle::EaseOut:
            return Hermite01(t, 0, 1.4f);
        case BlendStyle::HardIn:
            // These slopes reduce the cubic to t * t * t, so halfway in time the weight is only
            // 0.125; HardOut is the mirror image with 0.875.
            return Hermite01(t, 0, 3);
        case BlendStyle::HardOut:
            return Hermite01(t, 3, 0);
        case BlendStyle::Linear:
            return t;
        case BlendStyle::Custom:
            // Without a usable curve the blend is linear. The clamp cuts off a curve that
            // overshoots.
            return custom && !custom->Empty() ? std::clamp(custom->Evaluate(t), 0.0f, 1.0f) : t;
    }
    return t;
}

// --- blends ----------------------------------------------------------------------------

CameraBlend::CameraBlend(std::unique_ptr<CameraBlend> sourceBlend, VirtualCameraBase* source,
                         const CameraState& sourceState, VirtualCameraBase* target,
                         const BlendDefinition& definition)
    : _sourceBlend(std::move(sourceBlend)),
      _source(source),
      _sourceState(sourceState),
      _target(target),
      _definition(definition),
      _duration(std::max(definition.duration, 0.0f)) {
    // Gives the blend an end state even if the target is gone before State is first called.
    if (target) _targetState = target->State();
}

VirtualCameraBase* CameraBlend::CamA() const {
    // While the source is itself a blend, no single camera stands on that side.
    return _sourceBlend ? nullptr : _source.Get();
}

VirtualCameraBase* CameraBlend::CamB() const {
    return _target.Get();
}

float CameraBlend::BlendWeight() const {
    // A zero duration counts as finished and also avoids dividing by zero.
    if (!(_duration > 0)) return 1.0f;
    return _definition.Weight(_timeInBlend / _duration);
}

bool CameraBlend::Uses(const VirtualCameraBase* camera) const {
    if (!camera) return false;
    if (_target.Get() == camera) return true;
    // _source is not looked at here: it is the camera the inner blend was heading for, which the
    // inner call finds as its target.
    if (_sourceBlend) return _sourceBlend->Uses(camera);
    return _source.Get() == camera;
}

void CameraBlend::Advance(float dt) {
    _timeInBlend += dt;
    if (_sourceBlend) {
        // The inner blend keeps running, so the source side goes on moving while this blend leaves
        // it.
        _sourceBlend->Advance(dt);
        if (_sourceBlend->IsComplete()) {
            // A finished source is just its target camera from now on.
            _source = _sourceBlend->_target;
            // Read before the reset below destroys the inner blend; it is what remains if the
            // camera itself disappears.
            _sourceState = _sourceBlend->State();
            _sourceBlend.reset();
        }
    }
}

// Each side is refreshed while its camera exists and otherwise keeps the last state read, so a
// camera destroyed in the middle of a blend freezes in place instead of making the picture jump.
CameraState CameraBlend::State() {
    if (_sourceBlend)
        _sourceState = _sourceBlend->State();
    else if (VirtualCameraBase* a = _source.Get())
        _sourceState = a->State();
    if (VirtualCameraBase* b = _target.Get()) _targetState = b->State();
    return CameraState::Lerp(_sourceState, _targetState, BlendWeight());
}

void CameraBlend::FlattenSource() {
    if (!_sourceBlend) return;
    _sourceState = _sourceBlend->State();
    _sourceBlend.reset();
    // Without this, State would refresh the source from the previous camera and jump away from the
    // mixed pose just saved. From here on the source side stands still.
    _source.Reset();
}

// Makes `live` the camera to show and returns whether that is a change. A running blend advances
// only on calls that name the same camera again, so a new blend gets no time on the call that
// creates it.
bool CameraChooser::Update(VirtualCameraBase* live, const BlendDefinition& definition, float dt) {
    VirtualCameraBase* previous = _live.Get();
    if (live == previous) {
        if (_blend) {
            _blend->Advance(dt);
            if (_blend->IsComplete()) _blend.reset();
        }
        return false;
    }
    if (live && _hasState && !definition.IsCut()) {
        // From what is shown now: the running blend (kept running underneath), the previous
        // camera, or the last state of a camera that is gone.
        const CameraState shown = State();
        // The shown state has to be taken before this move, because State reads it from _blend.
        std::unique_ptr<CameraBlend> source = std::move(_blend);
        _blend =
            std::make_unique<CameraBlend>(std::move(source), previous, shown, live, definition);
        // Each switch during a blend nests one level deeper. Freezing the source bounds the chain
        // that State and Advance walk through.
        if (_blend->Depth() > MAX_BLEND_DEPTH) _blend->FlattenSource();
    } else {
        // Reached for a cut, for the first camera ever shown and when no camera is left; in the
        // last case State goes on returning the last pose.
        _blend.reset();
    }
    _live = live;
    return true;
}

// Reads without advancing time, so it can be called repeatedly within a frame. With neither blend
// nor camera it returns the stored pose and leaves _hasState alone.
CameraState CameraChooser::State() {
    if (_blend)
        _last = _blend->State();
    else if (VirtualCameraBase* live = _live.Get())
        _last = live->State();
    else
        return _last;
    _hasState = true;
    return _last;
}

bool CameraChooser::IsLive(const VirtualCameraBase* camera) const {
    if (!camera) return false;
    if (_live.Get() == camera) return true;
    return _blend && _blend->Uses(camera);
}

void CameraChooser::Reset() {
    _live.Reset();
    _blend.reset();
    // With this cleared, the next Update cuts to its camera instead of blending from an outdated
    // pose.
    _hasState = false;
}

// --- cameras ---------------------------------------------------------------------------

void VirtualCameraBase::OnEnable() {
    VirtualCameraService& s = VirtualCameraService::Get();
    // The later number wins between cameras of equal priority, so enabling a camera again brings
    // it ahead of its equals.
    _activation = s.NextActivation();
    // The first update after enabling goes straight to the wanted pose rather than damping from
    // where the camera was when it was disabled.
    _previousValid = false;
    s.Add(this);
}

void VirtualCameraBase::OnDisable() {
    if (VirtualCameraService* s = VirtualCameraService::Find()) s->Remove(this);
}

// Finds the nearest ancestor camera that manages children. Cameras on the object itself do not
// count, and ancestors without child cameras are passed over.
VirtualCameraBase* VirtualCameraBase::ParentCamera() const {
    for (const Transform* t = GetTransform().Parent(); t; t = t->Parent())
        for (const auto& c : t->Owner().Components())
            if (auto* v = SceneObject::As<VirtualCameraBase>(c.get()); v && v->HasChildCameras())
                return v;
    return nullptr;
}

// Climbs to the top-level camera, since brains choose only among those. One parent on the way that
// shows another child is enough to make the answer false.
bool VirtualCameraBase::IsLive() const {
    VirtualCameraService* s = VirtualCameraService::Find();
    if (!s) return false;
    const VirtualCameraBase* top = this;
    for (const VirtualCameraBase* p = ParentCamera(); p; p = p->ParentCamera()) {
        // A child is live when its parent shows it.
        if (!p->ShowsChild(top)) return false;
        top = p;
    }
    for (const CameraBrain* b : s->Brains())
        if (b->IsLive(top)) return true;
    return false;
}

// Takes direct children only, in hierarchy order, and skips inactive ones. Callers rely on that
// order for ties and for matching weights.
std::vector<VirtualCameraBase*> VirtualCameraBase::ChildCameras() const {
    std::vector<VirtualCameraBase*> out;
    const Transform& t = GetTransform();
    for (size_t i = 0; i < t.ChildCount(); ++i)
        if (auto* v = t.GetChild(i).Owner().GetComponent<VirtualCameraBase>();
            v && v->IsActiveAndEnabled())
            out.push_back(v);
    return out;
}

void VirtualCameraBase::UpdateCamera(float dt, uint64_t pass) {
    // A camera reached twice in one pass is computed once, so its damping does not advance twice.
    if (_pass == pass) return;
    // Set before ComputeState, because UpdateChildren hands this value on to the children.
    _pass = pass;
    ComputeState(dt, _previousValid);
    _previousValid = true;
}

void VirtualCameraBase::UpdateChildren(float dt) {
    const Transform& t = GetTransform();
    for (size_t i = 0; i < t.ChildCount(); ++i)
        if (auto* v = t.GetChild(i).Owner().GetComponent<VirtualCameraBase>();
            v && v->IsActiveAndEnabled())
            v->UpdateCamera(dt, _pass);
}

void VirtualCameraBase::PlaceObject() {
    GetTransform().SetPositionAndRotation(_state.position, _state.rotation);
}

// Position comes first and the aim is taken from it, so the camera looks from where it really is
// while it lags behind. Without a follow or look-at target, the object's own position or rotation
// is used.
void VirtualCamera::ComputeState(float dt, bool previousValid) {
    Transform& self = GetTransform();
    Vec3 position = self.Position();
    if (SceneObject* target = follow.Get()) {
        const Transform& tt = target->GetTransform();
        Vec3 offset = followOffset;
        if (bindingMode == BindingMode::LockToTarget) offset = tt.Rotation() * followOffset;
        if (bindingMode == BindingMode::LockToTargetWithWorldUp) {
            Vec3 f = tt.Forward();
            f.y = 0;
            // Only the heading of the target counts, not its tilt. A forward of (1, 0, 0) gives 90
            // degrees and turns the offset (0, 2, -5) into (-5, 2, 0), still behind the target. A
            // target facing straight up or down has no heading and gets 0.
            const float heading = glm::dot(f, f) > 1e-12f ? std::atan2(f.x, f.z) : 0.0f;
            offset = glm::angleAxis(heading, math::Up()) * followOffset;
        }
        const Vec3 desired = tt.Position() + offset;
        // Damping starts from the last computed state, not from the object's transform, and treats
        // each world axis separately.
        position = previousValid
                       ? _state.position + Damp(desired - _state.position, followDamping, dt)
                       : desired;
    }
    Quat rotation = self.Rotation();
    if (SceneObject* aim = lookAt.Get()) {
        const Quat desired = Aim(position, aim->GetTransform().Position() + lookAtOffset,
                                 previousValid ? _state.rotation : rotation);
        rotation =
            previousValid
                ? glm::normalize(glm::slerp(_state.rotation, desired, DampFactor(aimDamping, dt)))
                : desired;
    }
    _state.position = position;
    _state.rotation = rotation;
    _state.fieldOfView = fieldOfView;
    PlaceObject();
}

Vec3 FreeLook::OrbitPosition(const Vec3& target) const {
    const float y = std::clamp(yAxis, 0.0f, 1.0f);
    FreeLookRig rig;
    // The height on the orbit runs from the bottom rig at 0 through the middle at 0.5 to the top
    // at 1. For example, 0.75 gives k = 0.5, halfway between middle and top; both branches meet at
    // the middle rig.
    if (y < 0.5f) {
        const float k = y / 0.5f;
        rig = {math::LerpUnclamped(bottomRig.height, middleRig.height, k),
               math::LerpUnclamped(bottomRig.radius, middleRig.radius, k)};
    } else {
        const float k = (y - 0.5f) / 0.5f;
        rig = {math::LerpUnclamped(middleRig.height, topRig.height, k),
               math::LerpUnclamped(middleRig.radius, topRig.radius, k)};
    }
    const Quat heading = glm::angleAxis(xAxis * math::DEG2RAD, math::Up());
    // At xAxis 0 the camera sits on the negative z side of the target; at 90 with radius 4 it is
    // at x = -4.
    return target + heading * Vec3(0, rig.height, -rig.radius);
}

void FreeLook::ComputeState(float dt, bool previousValid) {
    Transform& self = GetTransform();
    Vec3 position = self.Position();
    // A point straight ahead keeps the present view direction when neither target is set. The
    // follow target replaces it, and lookAt overrides both.
    Vec3 aimAt = position + self.Forward();
    if (SceneObject* target = follow.Get()) {
        const Vec3 desired = OrbitPosition(target->GetTransform().Position());
        position = previousValid
                       ? _state.position + (desired - _state.position) * DampFactor(damping, dt)
                       : desired;
        aimAt = target->GetTransform().Position();
    }
    if (SceneObject* aim = lookAt.Get()) aimAt = aim->GetTransform().Position();
    _state.position = position;
    _state.rotation = Aim(position, aimAt, self.Rotation());
    _state.fieldOfView = fieldOfView;
    PlaceObject();
}

namespace {

// Picks the highest priority; on a tie the earlier child stays. Only a VirtualCamera with a lookAt
// target is tested for sight, so other children pass. The test uses the child's computed position,
// so UpdateChildren has to run first.
VirtualCameraBase* BestChild(const std::vector<VirtualCameraBase*>& children, bool checkSight) {
    VirtualCameraBase* best = nullptr;
    VirtualCameraService* s = VirtualCameraService::Find();
    for (VirtualCameraBase* c : children) {
        if (checkSight && s) {
            const auto* v = dynamic_cast<const VirtualCamera*>(c);
            const SceneObject* aim = v ? v->lookAt.Get() : nullptr;
            if (aim && !s->HasLineOfSight(c->State().position, aim->GetTransform().Position()))
                continue;
        }
        if (!best || c->Priority() > best->Priority()) best = c;
    }
    return best;
}

}  // namespace

void ClearShot::ComputeState(float dt, bool previousValid) {
    if (!previousValid) _chooser.Reset();
    UpdateChildren(dt);
    const auto children = ChildCameras();
    VirtualCameraBase* best = BestChild(children, true);
    if (!best) best = BestChild(children, false);  // nothing sees the target: still a shot
    _chooser.Update(best, defaultBlend, dt);
    // With no shot now or earlier, _state is left as it was.
    if (_chooser.Live() || _chooser.HasState()) _state = _chooser.State();
}

void StateDrivenCamera::ComputeState(float dt, bool previousValid) {
    if (!previousValid) _chooser.Reset();
    UpdateChildren(dt);
    VirtualCameraBase* chosen = nullptr;
    if (const AnimationController* a = animatedTarget.Get()) {
        const int state = a->CurrentStateHash(layerIndex);
        // The first matching entry with an active camera wins; a later entry for the same state
        // serves when the earlier camera is missing or inactive.
        for (const StateDrivenInstruction& i : instructions)
            if (AnimationController::StringToHash(i.state) == state && i.camera &&
                i.camera->IsActiveAndEnabled()) {
                chosen = i.camera.Get();
                break;
            }
    }
    // Covers a missing animator as well as a state without a usable entry.
    if (!chosen) {
        const auto children = ChildCameras();
        if (!children.empty()) chosen = children.front();
    }
    _chooser.Update(chosen, defaultBlend, dt);
    if (_chooser.Live() || _chooser.HasState()) _state = _chooser.State();
}

void MixingCamera::ComputeState(float dt, bool /*previousValid*/) {
    UpdateChildren(dt);
    const auto children = ChildCameras();
    float total = 0;
    bool any = false;
    for (size_t i = 0; i < children.size(); ++i) {
        // Weights pair with the active children by index; negative or absent ones count as 0.
        const float w = i < weights.size() ? std::max(weights[i], 0.0f) : 0.0f;
        if (w <= 0) continue;
        total += w;
        // Builds a running weighted average. With weights 1, 1 and 2 the second child is mixed in
        // at 1/2 and the third at 2/4, which leaves shares of 0.25, 0.25 and 0.5.
        _state =
            any ? CameraState::Lerp(_state, children[i]->State(), w / total) : children[i]->State();
        any = true;
    }
    // With no weight at all the camera stands at its own transform and keeps its field of view.
    if (!any) {
        _state.position = GetTransform().Position();
        _state.rotation = GetTransform().Rotation();
    }
}

void BlendListCamera::OnEnable() {
    VirtualCameraBase::OnEnable();
    _current = 0;
    _elapsed = 0;
    _chooser.Reset();
}

void BlendListCamera::ComputeState(float dt, bool previousValid) {
    if (!previousValid) {
        _current = 0;
        _elapsed = 0;
        _chooser.Reset();
    }
    UpdateChildren(dt);
    if (instructions.empty()) {
        return;
    }
    // The first pass adds no time, so the first instruction gets its full hold.
    if (previousValid) _elapsed += dt;
    // Move on once the current instruction has blended in and held.
    for (int guard = 0; guard < int(instructions.size()); ++guard) {
        // The loop count allows at most one round of the list per pass; without it, a looping list
        // with no blend or hold times would never leave the loop.
        const BlendListInstruction& i = instructions[size_t(_current)];
        const float blend = _current == 0 ? 0.0f : std::max(i.blend.duration, 0.0f);
        const bool last = _current + 1 >= int(instructions.size());
        // The last instruction of a list that does not loop stays for good.
        if (_elapsed < blend + std::max(i.hold, 0.0f) || (last && !loop)) break;
        // The surplus carries over: with a first hold of 2 s and 2.3 s elapsed, the next
        // instruction starts 0.3 s in, so slow frames do not stretch the sequence.
        _elapsed -= blend + std::max(i.hold, 0.0f);
        _current = last ? 0 : _current + 1;
    }
    const BlendListInstruction& i = instructions[size_t(_current)];
    // A missing or inactive camera becomes null, which makes the chooser hold the last pose.
    VirtualCameraBase* cam = i.camera && i.camera->IsActiveAndEnabled() ? i.camera.Get() : nullptr;
    _chooser.Update(cam, i.blend, dt);
    if (_chooser.Live() || _chooser.HasState()) _state = _chooser.State();
}

// --- brain -----------------------------------------------------------------------------

Camera* CameraBrain::OutputCamera() const {
    return GetComponent<Camera>();
}

bool CameraBrain::IsLive(const VirtualCameraBase* camera) const {
    return _chooser.IsLive(camera);
}

void CameraBrain::OnEnable() {
    VirtualCameraService::Get().Add(this);
}

void CameraBrain::OnDisable() {
    // After being enabled again, the brain cuts to its camera instead of blending from the old
    // view.
    _chooser.Reset();
    if (VirtualCameraService* s = VirtualCameraService::Find()) s->Remove(this);
}

void CameraBrain::UpdateBrain(float dt) {
    VirtualCameraService& s = VirtualCameraService::Get();
    // Read before Update, which replaces the live camera; the event below needs both.
    VirtualCameraBase* outgoing = _chooser.Live();
    VirtualCameraBase* live = s.HighestPriorityCamera();
    const bool changed = _chooser.Update(live, defaultBlend, dt);
    // Until some camera has been shown, the object keeps its own pose.
    if (!live && !_chooser.HasState()) return;
    _current = _chooser.State();
    GetTransform().SetPositionAndRotation(_current.position, _current.rotation);
    if (Camera* c = OutputCamera()) c->fieldOfView = _current.fieldOfView;
    // Raised after the pose is written, so listeners find the object already moved. The outgoing
    // camera is null for the first shot, and the live one is null when the last camera goes away.
    if (changed) CameraActivated.Invoke(live, outgoing);
}

// --- service ---------------------------------------------------------------------------

VirtualCameraService::VirtualCameraService() {
    _system = Engine::Current().AddSystem(FramePhase::LateFrame, SYSTEM_ORDER,
                                          [this](float) { Update(); });
}

VirtualCameraService& VirtualCameraService::Get() {
    return Engine::Current().GetService<VirtualCameraService>();
}

VirtualCameraService* VirtualCameraService::Find() {
    return Engine::FindCurrentService<VirtualCameraService>();
}

void VirtualCameraService::Add(VirtualCameraBase* c) {
    // A second entry would survive no longer than the first, but brains and cameras are listed
    // once each so that one pass handles them once.
    if (std::find(_cameras.begin(), _cameras.end(), c) == _cameras.end()) _cameras.push_back(c);
}
void VirtualCameraService::Remove(VirtualCameraBase* c) {
    std::erase(_cameras, c);
}
void VirtualCameraService::Add(CameraBrain* b) {
    if (std::find(_brains.begin(), _brains.end(), b) == _brains.end()) _brains.push_back(b);
}
void VirtualCameraService::Remove(CameraBrain* b) {
    std::erase(_brains, b);
}

VirtualCameraBase* VirtualCameraService::HighestPriorityCamera() const {
    VirtualCameraBase* best = nullptr;
    for (VirtualCameraBase* c : _cameras) {
        // A child is shown through its parent and does not compete for the brain itself.
        if (c->ParentCamera()) continue;
        if (!best || c->Priority() > best->Priority() ||
            (c->Priority() == best->Priority() &&
             c->ActivationSequence() > best->ActivationSequence()))
            best = c;
    }
    return best;
}

void VirtualCameraService::Update() {
    // A new number lets each camera compute again in this pass.
    ++_pass;
    bool realTime = true;
    // Camera states are shared by all brains, so one clock has to serve them: that of the first
    // brain, or real time when there is none.
    if (!_brains.empty()) realTime = _brains.front()->ignoreTimeScale;
    const float dt = realTime ? Time::UnscaledDeltaTime() : Time::DeltaTime();
    for (size_t i = 0; i < _cameras.size(); ++i) {
        VirtualCameraBase* c = _cameras[i];
        // Children are left to their parents, which update them before choosing or mixing.
        if (!c->ParentCamera()) c->UpdateCamera(dt, _pass);
    }
    // Runs after the cameras so that brains read this pass's states. CameraActivated listeners run
    // inside the loop and may enable another brain; an index stays valid when the list grows,
    // where an iterator might not.
    for (size_t i = 0; i < _brains.size(); ++i) {
        CameraBrain* b = _brains[i];
        b->UpdateBrain(b->ignoreTimeScale ? Time::UnscaledDeltaTime() : Time::DeltaTime());
    }
}

}  // namespace ih
