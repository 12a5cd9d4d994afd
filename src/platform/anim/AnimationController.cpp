/*
 * Plays keyframed clips on transforms through layered state machines. Compile turns the names in
 * an authored machine into indices, and Bind resolves its tracks to transforms and records their
 * rest poses; parameters, Play and the queries work on what these two built. Each frame
 * AnimationService calls Advance, which moves state times, fires events and checks transitions,
 * then rebuilds the pose from rest, layer by layer, and writes it out. An event handler may rebind
 * the animator in the middle of this, so _generation, raised by Unbind, tells the running loops to
 * stop.
 */
#include "platform/anim/AnimationController.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>
#include <cmath>

IH_TYPE(ih::AnimationParameter) {
    t.Field("name", &ih::AnimationParameter::name);
    t.Field("type", &ih::AnimationParameter::type);
    t.Field("defaultFloat", &ih::AnimationParameter::defaultFloat);
    t.Field("defaultBool", &ih::AnimationParameter::defaultBool);
}
IH_TYPE(ih::AnimationTrack) {
    t.Field("path", &ih::AnimationTrack::path);
    t.Field("property", &ih::AnimationTrack::property);
    t.Field("x", &ih::AnimationTrack::x);
    t.Field("y", &ih::AnimationTrack::y);
    t.Field("z", &ih::AnimationTrack::z);
}
IH_TYPE(ih::AnimationEvent) {
    t.Field("time", &ih::AnimationEvent::time);
    t.Field("function", &ih::AnimationEvent::function);
    t.Field("stringParameter", &ih::AnimationEvent::stringParameter);
    t.Field("floatParameter", &ih::AnimationEvent::floatParameter);
}
IH_TYPE(ih::AnimationClip) {
    t.Field("length", &ih::AnimationClip::length);
    t.Field("loop", &ih::AnimationClip::loop);
    t.Field("tracks", &ih::AnimationClip::tracks);
    t.Field("events", &ih::AnimationClip::events);
}
IH_TYPE(ih::AnimationCondition) {
    t.Field("parameter", &ih::AnimationCondition::parameter);
    t.Field("mode", &ih::AnimationCondition::mode);
    t.Field("threshold", &ih::AnimationCondition::threshold);
}
IH_TYPE(ih::AnimationStateTransition) {
    using T = ih::AnimationStateTransition;
    t.Field("from", &T::from);
    t.Field("to", &T::to);
    t.Field("conditions", &T::conditions);
    t.Field("duration", &T::duration);
    t.Field("hasExitTime", &T::hasExitTime);
    t.Field("exitTime", &T::exitTime);
    t.Field("canTransitionToSelf", &T::canTransitionToSelf);
}
IH_TYPE(ih::AnimationState) {
    t.Field("name", &ih::AnimationState::name);
    t.Field("clip", &ih::AnimationState::clip);
    t.Field("speed", &ih::AnimationState::speed);
    t.Field("speedParameter", &ih::AnimationState::speedParameter);
}
IH_TYPE(ih::AnimationLayer) {
    t.Field("name", &ih::AnimationLayer::name);
    t.Field("defaultState", &ih::AnimationLayer::defaultState);
    t.Field("states", &ih::AnimationLayer::states);
    t.Field("transitions", &ih::AnimationLayer::transitions);
    t.Field("weight", &ih::AnimationLayer::weight);
}
IH_TYPE(ih::AnimationStateMachine) {
    t.Field("parameters", &ih::AnimationStateMachine::parameters);
    t.Field("layers", &ih::AnimationStateMachine::layers);
}
IH_TYPE(ih::AnimationController) {
    t.Field("stateMachine", &ih::AnimationController::stateMachine);
    t.Field("speed", &ih::AnimationController::speed);
}

namespace ih {

// --- controller ------------------------------------------------------------------------

int AnimationController::StringToHash(std::string_view name) {
    // This is 32-bit FNV-1a: XOR the byte in, then multiply. "a" gives 0xE40C292C, which comes
    // back as the int -468965076, so negative ids are normal.
    uint32_t h = 2166136261u;
    for (char c : name) {
        // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed, so
        // a name hashes the same on every platform.
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    return int(h);
}

// Compiling at load time reports authoring errors together with the asset's name, before an
// animator has to bind to it.
void AnimationStateMachine::OnLoaded() {
    std::string error;
    if (!Compile(&error))
        Content::ReportFatal("AnimationController controller " + ResourceName() + ": " + error);
}

int AnimationStateMachine::ParameterIndex(int nameHash) const {
    for (size_t i = 0; i < _parameterHashes.size(); ++i)
        if (_parameterHashes[i] == nameHash) return int(i);
    return -1;
}

// Checks the whole machine and replaces names with indices, so that playing needs no string
// lookups. It stops at the first error and leaves the machine uncompiled. Run it again after
// changing the authored lists: the result holds positions in them and pointers into them.
bool AnimationStateMachine::Compile(std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        _compiled.clear();
        _isCompiled = false;
        return false;
    };
    _parameterHashes.clear();
    for (const AnimationParameter& p : parameters) {
        const int h = AnimationController::StringToHash(p.name);
        // Parameters are told apart by hash alone, so two names with the same hash are also
        // reported as a duplicate.
        if (ParameterIndex(h) >= 0) return fail("parameter " + p.name + " is declared twice");
        _parameterHashes.push_back(h);
    }
    _compiled.clear();
    for (const AnimationLayer& layer : layers) {
        CompiledLayer c;
        if (layer.states.empty()) return fail("layer " + layer.name + " has no states");
        auto stateIndex = [&](const std::string& name) {
            for (size_t i = 0; i < layer.states.size(); ++i)
                if (layer.states[i].name == name) return int(i);
            return -1;
        };
        for (const AnimationState& s : layer.states) {
            c.stateHashes.push_back(AnimationController::StringToHash(s.name));
            // -1 marks a state without a speed parameter; StateSpeed then leaves out that factor.
            int speed = -1;
            if (!s.speedParameter.empty()) {
                speed = ParameterIndex(AnimationController::StringToHash(s.speedParameter));
                if (speed < 0)
                    return fail("state " + s.name + " has the unknown speed parameter " +
                                s.speedParameter);
            }
            c.speedParameters.push_back(speed);
        }
        // A layer that names no default starts in its first state, which exists because empty
        // layers were refused above.
        c.defaultState = layer.defaultState.empty() ? 0 : stateIndex(layer.defaultState);
        if (c.defaultState < 0) return fail("unknown default state " + layer.defaultState);
        // "Any" transitions are checked first, then the others in authored order.
        for (int pass = 0; pass < 2; ++pass) {
            for (const AnimationStateTransition& t : layer.transitions) {
                const bool any = t.from == "Any";
                if (any != (pass == 0)) continue;
                CompiledTransition ct;
                // Points into the authored list for the exit time, duration and self-transition
                // flag, so that list must not be reallocated while the compiled form is in use.
                ct.source = &t;
                // -1 stands for "Any" and matches every current state in CheckTransitions. A state
                // that is itself named "Any" therefore cannot be chosen as a source.
                ct.from = any ? -1 : stateIndex(t.from);
                ct.to = stateIndex(t.to);
                if (!any && ct.from < 0) return fail("transition from unknown state " + t.from);
                if (ct.to < 0) return fail("transition to unknown state " + t.to);
                // Such a transition would hold at once on every check, so its source state would
                // be left as soon as it was entered.
                if (t.conditions.empty() && !t.hasExitTime)
                    return fail("transition " + t.from + " -> " + t.to +
                                " has neither conditions nor an exit time");
                for (const AnimationCondition& cond : t.conditions) {
                    const int p = ParameterIndex(AnimationController::StringToHash(cond.parameter));
                    if (p < 0) return fail("condition on unknown parameter " + cond.parameter);
                    ct.conditions.push_back({p, cond.mode, cond.threshold});
                }
                c.transitions.push_back(std::move(ct));
            }
        }
        _compiled.push_back(std::move(c));
    }
    _isCompiled = true;
    return true;
}

// --- service ---------------------------------------------------------------------------

AnimationService::AnimationService() {
    // Handlers called from Advance can enable or disable animators, which changes this list during
    // the loop. The loop therefore goes by index and reads the size anew each time: an animator
    // added meanwhile is still reached, and a reallocation does no harm. Removed ones become null
    // and are erased after the loop.
    _system = Engine::Current().AddSystem(FramePhase::AfterUpdate, SYSTEM_ORDER, [this](float dt) {
        _running = true;
        for (size_t i = 0; i < _animators.size(); ++i)
            if (AnimationController* a = _animators[i]) a->Advance(dt);
        _running = false;
        std::erase(_animators, nullptr);
    });
}

AnimationService* AnimationService::Find() {
    return Engine::FindCurrentService<AnimationService>();
}

void AnimationService::Add(AnimationController* a) {
    if (std::find(_animators.begin(), _animators.end(), a) == _animators.end())
        _animators.push_back(a);
}

void AnimationService::Remove(AnimationController* a) {
    auto it = std::find(_animators.begin(), _animators.end(), a);
    if (it == _animators.end()) return;
    // Erasing during the run would shift the later animators down one place, and the loop would
    // skip the next one.
    if (_running)
        *it = nullptr;
    else
        _animators.erase(it);
}

// --- animator: lifecycle ---------------------------------------------------------------

void AnimationController::Awake() {
    Bind();
}

void AnimationController::OnEnable() {
    Engine::Current().GetService<AnimationService>().Add(this);
}

void AnimationController::OnDisable() {
    // Find may give no service, and disabling then has nothing to undo.
    if (AnimationService* s = AnimationService::Find()) s->Remove(this);
}

void AnimationController::OnDestroy() {
    // The transforms keep their last animated pose; putting the rest pose back matters only when
    // the animator is bound again.
    Unbind(false);
}

void AnimationController::SetStateMachine(AnimationStateMachine* machine) {
    stateMachine = machine;
    Bind();
}

// Drops everything Bind built. With `restore`, the transforms first return to their rest values,
// because a following Bind reads its rest pose from them and would otherwise take a half-played
// pose as the new rest. Targets that no longer exist are skipped.
void AnimationController::Unbind(bool restore) {
    if (restore) {
        for (Binding& b : _bindings) {
            Transform* t = b.target.Get();
            if (!t) continue;
            if (b.property == AnimatedProperty::Position) t->SetLocalPosition(b.rest.value);
            if (b.property == AnimatedProperty::Rotation) t->SetLocalRotation(b.rest.rotation);
            if (b.property == AnimatedProperty::Scale) t->SetLocalScale(b.rest.value);
        }
    }
    _bindings.clear();
    _layers.clear();
    _stateTracks.clear();
    _layerStateOffset.clear();
    _values.clear();
    _bound = nullptr;
    // Code that called out to an event handler compares this number afterwards to learn that its
    // layers and bindings are gone.
    ++_generation;
}

void AnimationController::Bind() {
    Unbind(true);
    AnimationStateMachine* c = stateMachine;
    // Recorded even when the machine is null or fails to compile. Advance binds again only when
    // the asset differs from this one, so a broken machine is not retried, and warned about, on
    // every frame.
    _source = c;
    if (!c) return;
    if (!c->IsCompiled() && !c->Compile()) {
        Log::Warning("AnimationController on " + Owner().Name() + ": its state machine has errors");
        return;
    }
    _bound = c;
    // Values are stored in declaration order, the order ParameterIndex counts in. All types share
    // one float array: a bool is 1 or 0, and a trigger starts at 0 whatever its authored default.
    for (const AnimationParameter& p : c->parameters)
        _values.push_back(p.type == AnimationParameterType::Bool ? (p.defaultBool ? 1.0f : 0.0f)
                          : p.type == AnimationParameterType::Trigger ? 0.0f
                                                                      : p.defaultFloat);
    for (size_t l = 0; l < c->layers.size(); ++l) {
        // The states of all layers lie in one flat list, and this is where the layer's part
        // begins. If layer 0 has 3 states, layer 1 starts at 3 and its state 2 is found at index
        // 5.
        _layerStateOffset.push_back(int(_stateTracks.size()));
        for (const AnimationState& s : c->layers[l].states) {
            StateTracks st;
            for (const AnimationTrack& track : s.clip.tracks) {
                // Tracks with the same path and property share one binding across states and
                // layers. That shared slot is what lets a cross-fade or a higher layer blend with
                // what lies below it.
                int index = -1;
                for (size_t b = 0; b < _bindings.size(); ++b)
                    if (_bindings[b].path == track.path && _bindings[b].property == track.property)
                        index = int(b);
                if (index < 0) {
                    Transform* target =
                        track.path.empty() ? &GetTransform() : GetTransform().Find(track.path);
                    if (!target) {
                        Log::Warning("AnimationController on " + Owner().Name() +
                                     ": no object at " + track.path);
                    } else {
                        Binding b;
                        b.target = target;
                        b.path = track.path;
                        b.property = track.property;
                        if (track.property == AnimatedProperty::Position)
                            b.rest.value = target->LocalPosition();
                        if (track.property == AnimatedProperty::Scale)
                            b.rest.value = target->LocalScale();
                        if (track.property == AnimatedProperty::Rotation) {
                            b.rest.rotation = target->LocalRotation();
                            // Rotation curves are authored per axis in degrees, so the Euler
                            // angles are kept beside the quaternion to fill in axes without a
                            // curve.
                            b.restEuler = target->LocalEulerAngles();
                        }
                        b.pose = b.rest;
                        index = int(_bindings.size());
                        _bindings.push_back(std::move(b));
                    }
                }
                // Added even when it is -1 for a missing target, so that entry i always belongs to
                // track i of the clip; SampleState relies on this.
                st.bindings.push_back(index);
            }
            _stateTracks.push_back(std::move(st));
        }
        LayerState ls;
        ls.state = c->Compiled()[l].defaultState;
        _layers.push_back(ls);
    }
    // The sample buffers run parallel to _bindings, so they can be sized only once all tracks have
    // been resolved.
    _sampleA.resize(_bindings.size());
    _sampleB.resize(_bindings.size());
    _seenA.resize(_bindings.size());
    _seenB.resize(_bindings.size());
}

// --- parameters ------------------------------------------------------------------------

int AnimationController::FindParameter(int id) const {
    return _bound ? _bound->ParameterIndex(id) : -1;
}

void AnimationController::WarnMissing(int id) const {
    // An unknown id is often set every frame, so each one is logged once and then remembered. Only
    // the setters warn; the getters quietly answer false or 0.
    if (std::find(_warned.begin(), _warned.end(), id) != _warned.end()) return;
    _warned.push_back(id);
    Log::Warning("AnimationController on " + Owner().Name() + ": parameter " + std::to_string(id) +
                 " does not exist");
}

bool AnimationController::HasParameter(int id) const {
    return FindParameter(id) >= 0;
}

void AnimationController::SetBool(int id, bool value) {
    const int p = FindParameter(id);
    if (p < 0) return WarnMissing(id);
    _values[size_t(p)] = value ? 1.0f : 0.0f;
}

void AnimationController::SetFloat(int id, float value) {
    const int p = FindParameter(id);
    if (p < 0) return WarnMissing(id);
    _values[size_t(p)] = value;
}

void AnimationController::SetInteger(int id, int value) {
    // Stored as a float, which holds whole numbers exactly up to 16777216; 16777217 would come
    // back as 16777216.
    SetFloat(id, float(value));
}

void AnimationController::SetTrigger(int id) {
    // The trigger stays set until a transition that tests it is taken or ResetTrigger clears it,
    // so it may be set well before it is used.
    SetBool(id, true);
}

void AnimationController::ResetTrigger(int id) {
    SetBool(id, false);
}

bool AnimationController::GetBool(int id) const {
    const int p = FindParameter(id);
    return p >= 0 && _values[size_t(p)] != 0.0f;
}

float AnimationController::GetFloat(int id) const {
    const int p = FindParameter(id);
    return p >= 0 ? _values[size_t(p)] : 0.0f;
}

int AnimationController::GetInteger(int id) const {
    // Rounds to the nearest whole number, with halves going away from zero: 2.6 gives 3 and -2.5
    // gives -3.
    return int(std::lround(GetFloat(id)));
}

// --- states ----------------------------------------------------------------------------

const AnimationState& AnimationController::StateAt(int layer, int state) const {
    // Does no checking: the machine must be bound and both indices valid. The public methods make
    // sure of this with HasLayer first.
    return _bound->layers[size_t(layer)].states[size_t(state)];
}

int AnimationController::StateIndex(int layer, int state) const {
    return _layerStateOffset[size_t(layer)] + state;
}

// Cuts straight to a state, dropping a cross-fade in progress. The start is a fraction of the
// clip: 0.5 on a clip of length 2 starts at time 1. Events before that point are not fired. An
// unknown layer or state changes nothing and gives false.
bool AnimationController::Play(int stateNameHash, int layer, float normalizedTime) {
    if (!HasLayer(layer)) return false;
    const auto& hashes = _bound->Compiled()[size_t(layer)].stateHashes;
    auto it = std::find(hashes.begin(), hashes.end(), stateNameHash);
    if (it == hashes.end()) return false;
    LayerState& ls = _layers[size_t(layer)];
    ls.state = int(it - hashes.begin());
    ls.time = normalizedTime * std::max(StateAt(layer, ls.state).clip.length, 0.0f);
    ls.next = -1;
    ls.fadeElapsed = ls.fadeDuration = 0;
    return true;
}

int AnimationController::CurrentStateHash(int layer) const {
    if (!HasLayer(layer)) return 0;
    // During a cross-fade this is still the outgoing state; NextStateHash gives the incoming one.
    return _bound->Compiled()[size_t(layer)].stateHashes[size_t(_layers[size_t(layer)].state)];
}

int AnimationController::NextStateHash(int layer) const {
    if (!HasLayer(layer)) return 0;
    const LayerState& ls = _layers[size_t(layer)];
    return ls.next < 0 ? 0 : _bound->Compiled()[size_t(layer)].stateHashes[size_t(ls.next)];
}

float AnimationController::NormalizedTime(int layer) const {
    if (!HasLayer(layer)) return 0;
    const LayerState& ls = _layers[size_t(layer)];
    const float length = StateAt(layer, ls.state).clip.length;
    // Time is never wrapped, so this passes 1 once a clip has played through: time 5 on a looping
    // clip of length 2 gives 2.5. A clip without length counts as finished, which lets exit times
    // up to 1 pass at once.
    return length > 0 ? ls.time / length : 1.0f;
}

bool AnimationController::IsInTransition(int layer) const {
    return HasLayer(layer) && _layers[size_t(layer)].next >= 0;
}

float AnimationController::StateSpeed(int layer, int state) const {
    const AnimationState& s = StateAt(layer, state);
    // The factors multiply: a state speed of 1.5, an animator speed of 2 and a parameter of 0.5
    // give 1.5. A parameter at 0 freezes the state, and a negative product runs its time
    // backwards.
    float k = s.speed * speed;
    const int p = _bound->Compiled()[size_t(layer)].speedParameters[size_t(state)];
    if (p >= 0) k *= _values[size_t(p)];
    return k;
}

// All conditions must hold. An empty list holds too, which is how a transition with only an exit
// time gets through.
bool AnimationController::ConditionsHold(const AnimationStateMachine::CompiledTransition& t) const {
    for (const auto& c : t.conditions) {
        const float v = _values[size_t(c.parameter)];
        bool ok = false;
        switch (c.mode) {
            case AnimationConditionMode::If:
                ok = v != 0.0f;
                break;
            case AnimationConditionMode::IfNot:
                ok = v == 0.0f;
                break;
            case AnimationConditionMode::Greater:
                ok = v > c.threshold;
                break;
            case AnimationConditionMode::Less:
                ok = v < c.threshold;
                break;
            case AnimationConditionMode::Equals:
                // An exact float comparison, which suits values written by SetInteger better than
                // computed fractions.
                ok = v == c.threshold;
                break;
            case AnimationConditionMode::NotEqual:
                ok = v != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// Called only for the transition that is taken, so a trigger tested by a rejected one stays set.
// Layers share the parameters and are checked in order: a trigger used by layer 0 is already clear
// when layer 1 is checked in the same frame.
void AnimationController::ConsumeTriggers(const AnimationStateMachine::CompiledTransition& t) {
    for (const auto& c : t.conditions)
        if (_bound->parameters[size_t(c.parameter)].type == AnimationParameterType::Trigger)
            _values[size_t(c.parameter)] = 0.0f;
}

// Takes at most one transition for each call, the first that passes in compiled order. While a
// cross-fade runs nothing is tested, so triggers set meanwhile wait for its end.
void AnimationController::CheckTransitions(int layer) {
    LayerState& ls = _layers[size_t(layer)];
    if (ls.next >= 0) return;  // a cross-fade is not interrupted
    for (const auto& t : _bound->Compiled()[size_t(layer)].transitions) {
        if (t.from >= 0 && t.from != ls.state) continue;
        // Without this test, an "Any" transition on a bool that stays true would restart its
        // target state every frame.
        if (t.from < 0 && t.to == ls.state && !t.source->canTransitionToSelf) continue;
        if (t.source->hasExitTime && NormalizedTime(layer) < t.source->exitTime) continue;
        if (!ConditionsHold(t)) continue;
        ConsumeTriggers(t);
        // Without a duration the switch is immediate; otherwise the target becomes `next`, and
        // Advance plays both states until the fade is over.
        if (t.source->duration <= 0) {
            ls.state = t.to;
            ls.time = 0;
        } else {
            ls.next = t.to;
            ls.nextTime = 0;
            ls.fadeElapsed = 0;
            ls.fadeDuration = t.source->duration;
        }
        return;
    }
}

void AnimationController::FireEvents(int layer, int state, float from, float to) {
    const AnimationClip& clip = StateAt(layer, state).clip;
    // Time that stands still or runs backwards fires nothing.
    if (clip.events.empty() || !(to > from)) return;
    const uint32_t generation = _generation;
    const float length = clip.length;
    if (!clip.loop || length <= 0) {
        // Once: events in [from, to), and those at the very end when the clip reaches it.
        for (const AnimationEvent& e : clip.events) {
            const bool inside = e.time >= from && e.time < to;
            const bool atEnd = e.time >= length && from < length && to >= length;
            if (inside || atEnd) {
                DispatchEvent(e);
                // The handler may have rebound the animator, or its machine may have been
                // replaced, so neither the clip nor its event list may be used any further.
                if (_generation != generation) return;
            }
        }
        return;
    }
    // Looping: each pass over the clip in the window, at most a few per frame.
    const float first = std::floor(from / length);
    // Passes beyond the eighth are dropped, which bounds the work after a long frame. With a clip
    // of length 0.5 and a window from 0 to 5, events fire for the part from 0 to 4 only.
    for (int k = 0; k < 8; ++k) {
        const float base = (first + float(k)) * length;
        if (base >= to) break;
        // Turns the window into clip time for this pass. With length 2 and a window from 1.5 to
        // 4.5, the passes cover 1.5 to 2, 0 to 2 and 0 to 0.5. The end is left out, so an event on
        // the border between two frames fires in the later one only.
        const float lo = std::max(from, base) - base, hi = std::min(to, base + length) - base;
        for (const AnimationEvent& e : clip.events) {
            if (e.time >= lo && e.time < hi) {
                DispatchEvent(e);
                if (_generation != generation) return;
            }
        }
    }
}

void AnimationController::DispatchEvent(const AnimationEvent& e) {
    // Listeners hear of every event first, including those that name no function.
    OnAnimationEvent.Invoke(e);
    if (e.function.empty()) return;
    JsonReader reader("animation event");
    // Every component on the object that has a method of this name is called, not just the first.
    for (const auto& c : Owner().Components()) {
        if (c->IsDestroyPending()) continue;
        const MethodInfo* m = c->GetType().FindMethod(e.function);
        if (!m) continue;
        Json args = Json::array();
        // A method with one parameter gets the event's text if it takes a string, otherwise its
        // number. With any other count the argument list stays empty.
        if (m->params.size() == 1) {
            if (m->params[0]->kind == FieldKind::String)
                args.push_back(e.stringParameter);
            else
                args.push_back(e.floatParameter);
        }
        m->invoke(MostDerived(c.get()), args, reader);
    }
}

// Moves the time before firing events. Advance passes a local copy as `time`, because a reference
// into _layers could dangle if a handler rebinds.
void AnimationController::StepTime(int layer, int state, float& time, float delta) {
    const float from = time;
    time += delta;
    FireEvents(layer, state, from, time);
}

// --- sampling --------------------------------------------------------------------------

namespace {
// An axis without a curve stays at its rest value, so a track that animates only y leaves x and z
// alone.
float Axis(const AnimationCurve& curve, float t, float rest) {
    return curve.Empty() ? rest : curve.Evaluate(t);
}
}  // namespace

// Writes one state's pose into `out` and marks the bindings it touched in `seen`; other entries
// keep old data and must not be read. The state's running time is first brought into the clip:
// time 5 on length 2 becomes 1 when looping and 2 when not.
void AnimationController::SampleState(int layer, int state, float time, std::vector<Pose>& out,
                                      std::vector<uint8_t>& seen) {
    const AnimationClip& clip = StateAt(layer, state).clip;
    float t = time;
    if (clip.length > 0)
        t = clip.loop ? std::fmod(std::max(time, 0.0f), clip.length)
                      : std::clamp(time, 0.0f, clip.length);
    const StateTracks& st = _stateTracks[size_t(StateIndex(layer, state))];
    for (size_t i = 0; i < clip.tracks.size(); ++i) {
        const int b = st.bindings[i];
        if (b < 0) continue;
        const AnimationTrack& track = clip.tracks[i];
        const Binding& binding = _bindings[size_t(b)];
        Pose& p = out[size_t(b)];
        if (track.property == AnimatedProperty::Rotation) {
            const Vec3 e{Axis(track.x, t, binding.restEuler.x),
                         Axis(track.y, t, binding.restEuler.y),
                         Axis(track.z, t, binding.restEuler.z)};
            p.rotation = math::EulerDegrees(e);
        } else {
            const Vec3& r = binding.rest.value;
            p.value = {Axis(track.x, t, r.x), Axis(track.y, t, r.y), Axis(track.z, t, r.z)};
        }
        seen[size_t(b)] = 1;
    }
}

// Blends one layer over the result of the layers below, held in each binding's pose. Layers must
// therefore be sampled in ascending order, after the poses have been set to rest.
void AnimationController::SampleLayer(int layer) {
    const LayerState& ls = _layers[size_t(layer)];
    std::fill(_seenA.begin(), _seenA.end(), uint8_t(0));
    std::fill(_seenB.begin(), _seenB.end(), uint8_t(0));
    SampleState(layer, ls.state, ls.time, _sampleA, _seenA);
    float fade = 0;
    if (ls.next >= 0) {
        SampleState(layer, ls.next, ls.nextTime, _sampleB, _seenB);
        fade = ls.fadeDuration > 0 ? std::clamp(ls.fadeElapsed / ls.fadeDuration, 0.0f, 1.0f) : 1;
    }
    // The bottom layer applies in full whatever its authored weight, as there is only the rest
    // pose beneath it.
    const float weight =
        layer == 0 ? 1.0f : std::clamp(_bound->layers[size_t(layer)].weight, 0.0f, 1.0f);
    for (size_t b = 0; b < _bindings.size(); ++b) {
        if (!_seenA[b] && !_seenB[b]) continue;
        Binding& binding = _bindings[b];
        const Pose base = binding.pose;
        // A state that does not animate this binding contributes the pose from below, so a
        // cross-fade moves smoothly to or from it.
        const Pose& a = _seenA[b] ? _sampleA[b] : base;
        const Pose& n = _seenB[b] ? _sampleB[b] : base;
        Pose layerPose = a;
        if (ls.next >= 0) {
            // For example, with 0 below, 2 outgoing, 4 incoming and a fade of 0.25, the layer
            // gives 2.5; a weight of 0.5 then brings the result to 1.25.
            layerPose.value = glm::mix(a.value, n.value, fade);
            layerPose.rotation = glm::slerp(a.rotation, n.rotation, fade);
        }
        binding.pose.value = glm::mix(base.value, layerPose.value, weight);
        binding.pose.rotation = glm::slerp(base.rotation, layerPose.rotation, weight);
    }
}

// Writes every binding, including those no current state animates, which return to rest. Other
// code that moves an animated property is therefore overwritten on the next frame.
void AnimationController::ApplyPose() {
    for (Binding& b : _bindings) {
        Transform* t = b.target.Get();
        if (!t) continue;
        switch (b.property) {
            case AnimatedProperty::Position:
                t->SetLocalPosition(b.pose.value);
                break;
            case AnimatedProperty::Rotation:
                t->SetLocalRotation(b.pose.rotation);
                break;
            case AnimatedProperty::Scale:
                t->SetLocalScale(b.pose.value);
                break;
        }
    }
}

void AnimationController::Advance(float dt) {
    // Compares with the asset last given to Bind, so assigning the field directly works as well as
    // SetStateMachine, only later.
    if (stateMachine != _source) Bind();  // content or code swapped the asset
    if (!_bound) return;
    const uint32_t generation = _generation;
    for (int l = 0; l < LayerCount(); ++l) {
        {
            LayerState& ls = _layers[size_t(l)];
            const int state = ls.state;
            float time = ls.time;
            StepTime(l, state, time, dt * StateSpeed(l, state));
            // A handler has rebound or unbound the animator, so this frame's remaining work
            // belongs to a setup that is gone.
            if (_generation != generation) return;
            _layers[size_t(l)].time = time;
        }
        LayerState& ls = _layers[size_t(l)];
        if (ls.next >= 0) {
            const int next = ls.next;
            float time = ls.nextTime;
            StepTime(l, next, time, dt * StateSpeed(l, next));
            if (_generation != generation) return;
            LayerState& again = _layers[size_t(l)];
            again.nextTime = time;
            // The fade counts plain frame time; state and animator speeds do not stretch or
            // shorten it.
            again.fadeElapsed += dt;
            if (again.fadeElapsed >= again.fadeDuration) {
                again.state = again.next;
                // The incoming state keeps the time it gathered during the fade, so its clip goes
                // on without a jump.
                again.time = again.nextTime;
                again.next = -1;
                again.fadeElapsed = again.fadeDuration = 0;
            }
        }
        // Checked after the times have moved, so an exit time reached in this frame counts at
        // once, and a state just entered is sampled at its start.
        CheckTransitions(l);
    }
    // Layers blend onto this pose, so it must start from rest each frame; otherwise partial
    // weights would pile up on the previous frame's result.
    for (Binding& b : _bindings)
        b.pose = b.rest;
    for (int l = 0; l < LayerCount(); ++l)
        SampleLayer(l);
    ApplyPose();
}

}  // namespace ih
