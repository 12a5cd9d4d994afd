/*
 * Turns raw touch events into the list of touches that game code reads for one frame, and sends
 * the matching pointer events to the UI. Events from the platform, injected code and a running
 * script collect in `_pending`; at the start of a frame Gather ages the touches in `_active`, runs
 * each event through Apply and copies the result to `_touches`. An event Apply refuses goes to
 * `_deferred`, which becomes the next frame's queue. The script player produces the same raw
 * events as injected code, so both follow one path. Steering is kept apart, as a key mask and a
 * stick vector combined on request.
 */
#include "platform/input/Input.hpp"

#include "platform/app/Application.hpp"
#include "platform/assets/Assets.hpp"
#include "platform/input/InputSystem.hpp"
#include "platform/log/Log.hpp"

#include <algorithm>

namespace ih {

const char* TouchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began:
            return "began";
        case TouchPhase::Moved:
            return "moved";
        case TouchPhase::Stationary:
            return "stationary";
        case TouchPhase::Ended:
            return "ended";
        case TouchPhase::Cancelled:
            return "cancelled";
    }
    return "";
}

namespace {
// Both phases end a touch. Such an entry stays in `_active` for the frame that reports it, and the
// next Gather erases it.
bool IsUp(TouchPhase p) {
    return p == TouchPhase::Ended || p == TouchPhase::Cancelled;
}
// Tolerance in seconds for script times, so a frame clock that lands a hair short still counts: an
// event at 0.5 fires at 0.4999995 rather than one frame late.
constexpr double SCRIPT_TIME_EPSILON = 1e-6;

// An event of a finger that code or a script names; that id is taken when free.
RawTouchEvent ExplicitTouch(int finger, TouchPhase phase, Vec2 p, bool hasPosition = true) {
    // The Explicit source keeps a scripted finger 0 distinct from a platform finger 0, while
    // injected and scripted events with the same number share a key and so drive the same touch.
    RawTouchEvent e;
    e.key = {TouchKey::Source::Explicit, finger, 0};
    e.preferredId = finger;
    e.phase = phase;
    e.hasPosition = hasPosition;
    e.position = p;
    return e;
}
}  // namespace

// --- script player ---------------------------------------------------------------------

InputScriptPlayer::InputScriptPlayer(InputScript script, double startTime)
    : _script(std::move(script)), _startTime(startTime) {
    _actions.reserve(8);
}

// Appends the events due at `now` to `out`. Running actions are advanced before new ones start, so
// an action's first step comes one call after its Began; the other order would count the starting
// frame as a step.
void InputScriptPlayer::Emit(double now, float stickRadius, std::vector<RawTouchEvent>& out) {
    using Kind = InputScriptEvent::Kind;
    const double local = now - _startTime;

    // Shorthands already running, then the events that are due.
    for (size_t i = 0; i < _actions.size();) {
        Action& a = _actions[i];
        ++a.frames;
        bool done = false;
        switch (a.kind) {
            case Kind::Tap:
                // Began goes out in the call that starts the tap, with `frames` at 0. The next
                // call makes it 1 and sends nothing, the one after makes it 2 and lifts the
                // finger, so a tap lasts the same number of frames at any frame rate.
                if (a.frames >= 2) {
                    out.push_back(ExplicitTouch(a.finger, TouchPhase::Ended, a.from));
                    done = true;
                }
                break;
            case Kind::Drag: {
                // The release waits one call after the final move, so the finger is seen at `to`
                // before it goes up.
                if (a.reached) {
                    out.push_back(ExplicitTouch(a.finger, TouchPhase::Ended, a.to));
                    done = true;
                    break;
                }
                // The fraction runs from the frame that sent Began, not from the event's own time.
                // With a duration of 0.2 and 0.05 seconds elapsed it is 0.25, a quarter of the
                // way. A zero duration skips the division and lands on `to` in one step.
                double f = a.duration > 0 ? (local - a.start) / a.duration : 1.0;
                // Rounding could leave the fraction just under 1 and cost another frame, so a near
                // miss counts as arrival, and the position is then exactly `to` rather than an
                // interpolated value.
                if (f >= 1.0 - 1e-9) {
                    f = 1.0;
                    a.reached = true;
                }
                out.push_back(ExplicitTouch(a.finger, TouchPhase::Moved,
                                            a.reached ? a.to : glm::mix(a.from, a.to, float(f))));
                break;
            }
            case Kind::Stick:
                // The push from the base to the held position takes a step of its own, whatever
                // the duration. The release is tested from the second step on, so even a zero
                // duration shows the stick deflected for a frame.
                if (a.frames == 1) {
                    a.to = a.from + a.stick * stickRadius;
                    out.push_back(ExplicitTouch(a.finger, TouchPhase::Moved, a.to));
                } else if (local - a.start >= a.duration - SCRIPT_TIME_EPSILON) {
                    out.push_back(ExplicitTouch(a.finger, TouchPhase::Ended, a.to));
                    done = true;
                }
                break;
            case Kind::Phase:
                done = true;
                break;
        }
        // Erasing shifts the next action into slot `i`, so the index advances only when nothing
        // was removed. The reference `a` must not be used after this point.
        if (done)
            _actions.erase(_actions.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }

    const auto& events = _script.Events();
    // The scan stops at the first event that is not due, which relies on the events being sorted
    // by time. After a long frame several can be sent in one call, in script order.
    while (_next < events.size() && events[_next].t <= local + SCRIPT_TIME_EPSILON) {
        const InputScriptEvent& e = events[_next++];
        Action a{e.kind, e.finger, local, 0, false, e.from, e.to, e.stick, e.duration};
        switch (e.kind) {
            case Kind::Phase:
                out.push_back(ExplicitTouch(e.finger, e.phase, e.position, e.hasPosition));
                // This continues the while loop, not the switch: a phase event is passed on as
                // written and starts no action, so the Began below must be skipped.
                continue;
            case Kind::Tap:
                a.from = e.position;
                break;
            case Kind::Drag:
                break;
            case Kind::Stick:
                // The stick's base is centred horizontally, a sixth of the height up from the
                // bottom: (540, 320) on a 1080 by 1920 screen.
                a.from = {float(App::ScreenWidth()) * 0.5f, float(App::ScreenHeight()) / 6.0f};
                a.to = a.from;
                break;
        }
        out.push_back(ExplicitTouch(e.finger, TouchPhase::Began, a.from));
        _actions.push_back(a);
    }
}

// --- the gathering ---------------------------------------------------------------------

struct InputSystem::HitTests final : detail::EventStateBase {
    struct Entry {
        uint64_t id;
        UiHitTest fn;
    };
    std::vector<Entry> entries;
    uint64_t nextId = 0;
    // Erasing by id rather than by index keeps the other registrations valid and in their order.
    void Remove(uint64_t id) override {
        std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
    }
};

InputSystem::InputSystem() : _hitTests(std::make_shared<HitTests>()) {
    _active.reserve(16);
    _touches.reserve(16);
    _pending.reserve(64);
    _deferred.reserve(64);
    _blocked.reserve(16);
    _sdl = MakeSdlInputSource(*this);
    _system = Engine::Current().AddSystem(FramePhase::BeginFrame, Input::SYSTEM_ORDER,
                                          [this](float) { Gather(); });
}

InputSystem::~InputSystem() = default;

// The pointer aims into `_active` and is good until an entry is added or erased.
InputSystem::Active* InputSystem::Find(const TouchKey& key) {
    for (auto& a : _active)
        if (a.key == key) return &a;
    return nullptr;
}

// Once one event of a finger has been put off, its later events in the same frame must wait too;
// otherwise a move could overtake the down it belongs to.
bool InputSystem::Blocked(const TouchKey& key) const {
    return std::find(_blocked.begin(), _blocked.end(), key) != _blocked.end();
}

// Falls back to the lowest unused id: with 0 and 2 taken the result is 1. A touch that has just
// ended still holds its id until the next Gather removes it.
int InputSystem::FreeId(int preferred) const {
    auto taken = [this](int id) {
        return std::any_of(_active.begin(), _active.end(),
                           [id](const Active& a) { return a.touch.fingerId == id; });
    };
    if (preferred >= 0 && !taken(preferred)) return preferred;
    int id = 0;
    while (taken(id))
        ++id;
    return id;
}

// Returns false when the event must be tried again next frame, and true when it is finished with,
// which includes events that are dropped.
bool InputSystem::Apply(const RawTouchEvent& e) {
    if (Blocked(e.key)) return false;
    Active* a = Find(e.key);
    switch (e.phase) {
        case TouchPhase::Began:
            if (a) {
                if (IsUp(a->touch.phase)) {
                    _blocked.push_back(e.key);  // the same finger again: next frame
                    return false;
                }
                if (e.hasPosition) a->touch.position = e.position;
                // A touch that began this frame stays Began even if it also moved; changing the
                // phase would hide the start from readers. The new position is still taken.
                if (a->touch.phase != TouchPhase::Began) a->touch.phase = TouchPhase::Moved;
                return true;
            }
            _active.push_back(
                {e.key, Touch{FreeId(e.preferredId), TouchPhase::Began, e.position, Vec2(0.0f)},
                 e.position});
            return true;
        case TouchPhase::Moved:
            if (!a || IsUp(a->touch.phase)) return true;  // not down: dropped
            if (e.hasPosition) a->touch.position = e.position;
            if (a->touch.phase != TouchPhase::Began) a->touch.phase = TouchPhase::Moved;
            return true;
        case TouchPhase::Stationary:
            return true;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            if (!a || IsUp(a->touch.phase)) return true;
            if (a->touch.phase == TouchPhase::Began) {
                // Began is reported now and the up next frame. By then Gather has set the touch to
                // Stationary, so the retried event gets past this check.
                _blocked.push_back(e.key);  // down and up in one frame: up on the next
                return false;
            }
            if (e.hasPosition) a->touch.position = e.position;
            a->touch.phase = e.phase;
            return true;
    }
    return true;
}

// The order matters: finished touches leave first, so a Began put off from last frame finds its
// key free, and the rest are reset before new events change them.
void InputSystem::Gather() {
    std::erase_if(_active, [](const Active& a) { return IsUp(a.touch.phase); });
    for (auto& a : _active) {
        a.touch.phase = TouchPhase::Stationary;
        a.frameStart = a.touch.position;
    }
    if (_script) {
        // Script events are added behind those already queued, and are applied in this same
        // gathering.
        _script->Emit(Engine::Current().GetTime().time, Input::StickRadiusPixels(), _pending);
        if (_script->Finished()) _script.reset();
    }

    _blocked.clear();
    _deferred.clear();
    for (const RawTouchEvent& e : _pending)
        if (!Apply(e)) _deferred.push_back(e);
    _pending.clear();
    // The events put off now sit at the front of the queue, ahead of anything added before the
    // next frame, so each finger's order holds. Swapping also keeps both buffers' memory.
    std::swap(_pending, _deferred);

    _touches.clear();
    for (auto& a : _active) {
        // Several moves in a frame add up to one delta: from (100, 50) through (110, 50) to (130,
        // 60) gives (30, 10).
        a.touch.deltaPosition =
            a.touch.phase == TouchPhase::Began ? Vec2(0.0f) : a.touch.position - a.frameStart;
        _touches.push_back(a.touch);
    }

    // Handlers run once `_touches` is complete, so one that looks up another finger sees the whole
    // frame.
    if (!uiPointer.HasSubscribers()) return;
    for (const Touch& t : _touches) {
        UiPointerPhase p;
        switch (t.phase) {
            case TouchPhase::Began:
                p = UiPointerPhase::Down;
                break;
            case TouchPhase::Moved:
                p = UiPointerPhase::Move;
                break;
            case TouchPhase::Ended:
                p = UiPointerPhase::Up;
                break;
            case TouchPhase::Cancelled:
                p = UiPointerPhase::Cancel;
                break;
            default:
                continue;
        }
        uiPointer.Invoke(UiPointerEvent{t.fingerId, p, t.position});
    }
}

// Queues the cancellations instead of changing the touches, so the current frame's list stays as
// it was and the next Gather reports them. With `platformOnly`, injected and scripted fingers stay
// down.
void InputSystem::CancelAll(bool platformOnly) {
    for (const auto& a : _active) {
        if (IsUp(a.touch.phase)) continue;
        if (platformOnly && a.key.source == TouchKey::Source::Explicit) continue;
        RawTouchEvent e;
        e.key = a.key;
        e.phase = TouchPhase::Cancelled;
        // Without a position, Apply leaves the touch where it last was.
        e.hasPosition = false;
        _pending.push_back(e);
    }
}

void InputSystem::PlayScript(const InputScript& script) {
    // Replaces a script that is still playing.
    _script.emplace(script, Engine::Current().GetTime().time);
}

void InputSystem::SetSteerKey(SteerKey key, bool down) {
    const uint32_t bit = 1u << unsigned(key);
    _keys = down ? (_keys | bit) : (_keys & ~bit);
}

Vec2 InputSystem::Steering() const {
    return Input::CombineSteering(_keys, _stick);
}

Subscription InputSystem::AddHitTest(UiHitTest test) {
    // An empty function is turned away here because HitTest calls its entries without checking
    // them.
    if (!test) return {};
    const uint64_t id = ++_hitTests->nextId;
    _hitTests->entries.push_back({id, std::move(test)});
    return Subscription(_hitTests, id);
}

SceneObject* InputSystem::HitTest(Vec2 p) const {
    for (size_t i = 0; i < _hitTests->entries.size(); ++i)
        if (SceneObject* o = _hitTests->entries[i].fn(p)) return o;
    return nullptr;
}

// --- the public face -------------------------------------------------------------------

namespace Input {

const std::vector<Touch>& Touches() {
    return InputSystem::Get().Touches();
}
int TouchCount() {
    return int(InputSystem::Get().Touches().size());
}
// The pointer refers to this frame's list, which the next gathering refills, so it must not be
// kept across frames.
const Touch* FindTouch(int fingerId) {
    for (const Touch& t : InputSystem::Get().Touches())
        if (t.fingerId == fingerId) return &t;
    return nullptr;
}

void InjectTouch(int fingerId, TouchPhase phase, Vec2 position) {
    InputSystem::Get().Queue(ExplicitTouch(fingerId, phase, position));
}

void CancelAllTouches() {
    InputSystem::Get().CancelAll(false);
}

void PlayScript(const InputScript& script) {
    InputSystem::Get().PlayScript(script);
}
bool IsScriptPlaying() {
    return InputSystem::Get().ScriptPlaying();
}

void SetStickRadiusPixels(float pixels) {
    // Zero means "not set" to StickRadiusPixels, so a negative value ends up selecting the default
    // as well.
    InputSystem::Get().stickRadiusPixels = std::max(0.0f, pixels);
}
float StickRadiusPixels() {
    const float r = InputSystem::Get().stickRadiusPixels;
    if (r > 0) return r;
    // An unknown density counts as 160 dots per inch, which makes the radius about 63 pixels.
    const float dpi = App::ScreenDpi() > 0 ? App::ScreenDpi() : 160.0f;
    return dpi / 2.54f;
}

void SetSteerKey(SteerKey key, bool down) {
    InputSystem::Get().SetSteerKey(key, down);
}
void ReleaseAllSteerKeys() {
    InputSystem::Get().ReleaseAllSteerKeys();
}
void SetControllerStick(Vec2 stick) {
    InputSystem::Get().SetControllerStick(ApplyRadialDeadZone(stick, CONTROLLER_DEAD_ZONE));
}
Vec2 SteeringVector() {
    return InputSystem::Get().Steering();
}

Vec2 CombineSteering(uint32_t keyMask, Vec2 stick) {
    auto on = [keyMask](SteerKey k) { return (keyMask >> unsigned(k)) & 1u; };
    const bool right = on(SteerKey::D) || on(SteerKey::Right) || on(SteerKey::PadRight);
    const bool left = on(SteerKey::A) || on(SteerKey::Left) || on(SteerKey::PadLeft);
    const bool up = on(SteerKey::W) || on(SteerKey::Up) || on(SteerKey::PadUp);
    const bool down = on(SteerKey::S) || on(SteerKey::Down) || on(SteerKey::PadDown);
    Vec2 v{float(right) - float(left), float(up) - float(down)};
    // Opposite keys have cancelled out by now. W with D gives (1, 1), shortened to about (0.71,
    // 0.71), so the keys weigh no more than a full stick before the two are added. The sum is then
    // limited again: (0, 1) plus (0, 1) becomes (0, 1).
    if (const float len = glm::length(v); len > 1.0f) v /= len;
    v += stick;
    if (const float len = glm::length(v); len > 1.0f) v /= len;
    return v;
}

Vec2 ApplyRadialDeadZone(Vec2 stick, float deadZone) {
    const float len = glm::length(stick);
    // Written as a negation so that a NaN length also gives zero. With a dead zone of 0 it catches
    // a centred stick, which would otherwise divide by zero below; a dead zone of 1 would do the
    // same to the scale.
    if (!(len > deadZone) || deadZone >= 1.0f) return Vec2(0.0f);
    // Rescaling from the edge of the zone avoids a jump there: with a zone of 0.2, a length of 0.6
    // becomes 0.4 / 0.8 = 0.5.
    const float scaled = std::min(1.0f, (len - deadZone) / (1.0f - deadZone));
    return stick / len * scaled;
}

Subscription AddUiHitTest(UiHitTest test) {
    return InputSystem::Get().AddHitTest(std::move(test));
}
SceneObject* UiElementAt(Vec2 screenPosition) {
    return InputSystem::Get().HitTest(screenPosition);
}
bool IsOverUi(Vec2 screenPosition) {
    return UiElementAt(screenPosition) != nullptr;
}
Event<const UiPointerEvent&>& UiPointer() {
    return InputSystem::Get().uiPointer;
}

bool IsCursorLocked() {
    return InputSystem::Get().cursorLocked;
}

bool IsTextEntryActive() {
    return InputSystem::Get().textEntry;
}

Event<const TextEntryEvent&>& TextEntry() {
    return InputSystem::Get().textEntered;
}

void SendText(std::string_view utf8) {
    InputSystem& system = InputSystem::Get();
    if (system.textEntry && !utf8.empty())
        system.textEntered.Invoke(TextEntryEvent{std::string(utf8)});
}

void SendTextKey(TextKey key) {
    InputSystem& system = InputSystem::Get();
    // None marks an event that carries text, so it is not sent as a key.
    if (system.textEntry && key != TextKey::None)
        system.textEntered.Invoke(TextEntryEvent{{}, key});
}

}  // namespace Input

// The program's input: the system exists before the first scene, and --input plays from
// the first frame. A bad script stops the run before it starts.
IH_BEFORE_SCENE_LOAD(-500, [] {
    // Fetched ahead of the early return, so the system is created even when no script is given.
    InputSystem& system = InputSystem::Get();
    const std::string& file = App::Config().inputFile;
    if (file.empty()) return;
    InputScript script;
    std::string error;
    if (!InputScript::Load(file, script, error)) {
        Content::ReportFatal(error);
        return;
    }
    Log::Info("Input script " + file + ": " + std::to_string(script.Events().size()) + " events");
    system.PlayScript(script);
})

}  // namespace ih
