/*
 * Runs timed changes of transforms and values, alone or arranged in sequences. Records sit in
 * reusable slots, and a handle finds its record by slot and serial. Each frame Update passes the
 * top-level records to Goto, which works out the current run, writes the value through Apply and
 * fires callbacks in FinishStep; a sequence moves its children through the same Goto. Callbacks
 * may kill, complete or restart a tween midway, so steps compare `epoch` before and after and stop
 * if it changed. Killing only marks a record, and Sweep frees its slot after the pass.
 */
#include "platform/log/Log.hpp"
#include "platform/scene/Transform.hpp"
#include "platform/tween/TweenService.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ih {

using detail::SequenceItem;
using detail::TweenKind;
using detail::TweenRecord;

namespace {

// Marks a sequence item that holds a callback instead of a child tween.
constexpr uint32_t NO_SLOT = std::numeric_limits<uint32_t>::max();
// Bounds the loop in PunchShape, which runs again for each value a punch applies.
constexpr int MAX_PUNCH_STROKES = 100;

uint64_t g_nextSerial = 0;  // process-wide: handles of an earlier engine never match

// Relies on the order of the enumerators: a kind placed between Position and PunchPosition is
// treated as driving a Transform.
bool IsTransformKind(TweenKind k) {
    return k >= TweenKind::Position && k <= TweenKind::PunchPosition;
}
bool IsRotationKind(TweenKind k) {
    return k == TweenKind::Rotation || k == TweenKind::LocalRotation;
}
bool IsPunchKind(TweenKind k) {
    return k == TweenKind::PunchScale || k == TweenKind::PunchPosition;
}

// Height of a hop at progress p over `jumps` hops: parabolas 0 → 1 → 0.
float JumpArc(float p, int jumps) {
    // With 2 jumps, p = 0.25 gives u = 0.5 and the full height 1, and p = 0.5 gives u = 1, back on
    // the ground. Using floor keeps the fraction in range even if an ease dips below 0.
    const float u = p * float(std::max(jumps, 1));
    const float f = u - std::floor(u);
    return 4.0f * f * (1.0f - f);
}

// Offset of a punch at progress p, as a fraction of the punch: strokes out, back past the
// start (by elasticity) and out again, each weaker and longer than the one before, ending at 0.
float PunchShape(float p, int strokes, float elasticity) {
    // Written as a negated comparison so that NaN also ends here.
    if (!(p > 0.0f) || p >= 1.0f) return 0.0f;
    const int n = std::clamp(strokes, 2, MAX_PUNCH_STROKES);
    // Stroke widths grow as 1, 2, ... n over this sum. Three strokes take 1/6, 2/6 and 3/6 of the
    // time and aim at 1, then -2/3 times the elasticity, then 0.
    const float total = float(n * (n + 1)) * 0.5f;
    float start = 0.0f, previous = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float width = float(i + 1) / total;
        float target = 0.0f;
        if (i < n - 1) {
            const float strength = 1.0f - float(i) / float(n);
            target = (i % 2 == 0) ? strength : -strength * elasticity;
        }
        // The last stroke takes whatever is left, so rounding in the summed widths cannot leave p
        // without a stroke.
        if (p < start + width || i == n - 1) {
            const float x = std::clamp((p - start) / width, 0.0f, 1.0f);
            // The first stroke leaves at full speed like a blow; the later ones slow down at both
            // ends, where the motion turns round.
            const float e = i == 0 ? easing::OutQuad(x) : easing::InOutSine(x);
            return previous + (target - previous) * e;
        }
        start += width;
        previous = target;
    }
    return 0.0f;
}

Quat IncrementalRotation(const Quat& from, const Quat& to, int runs) {
    // `delta` is the turn that leads from `from` to `to`. Its angle is multiplied by the runs, so
    // a quarter turn over 3 runs gives 270 degrees.
    const Quat delta = glm::normalize(to * glm::inverse(from));
    const float angle = glm::angle(delta);
    // A turn this small has no meaningful axis, so the identity is returned.
    if (angle < 1e-6f) return Quat(1, 0, 0, 0);
    return glm::angleAxis(angle * float(runs), glm::axis(delta));
}

// Negative, NaN and infinite times all become 0, which keeps the timeline arithmetic finite.
float SafeSeconds(float s) {
    return std::isfinite(s) && s > 0.0f ? s : 0.0f;
}

// Calls a callback kept in a record. The callback may replace itself (or the record may be
// killed) while it runs: it is moved out first and put back only if nothing took its place.
template <class F>
void CallKept(F& slot) {
    if (!slot) return;
    F fn = std::move(slot);
    // A moved-from std::function is in an unspecified state. Clearing it makes the emptiness test
    // after the call reliable.
    slot = nullptr;
    fn();
    if (!slot) slot = std::move(fn);
}

}  // namespace

// --- the service -----------------------------------------------------------------------

TweenService::TweenService() : _engine(&Engine::Current()) {
    _free.reserve(CHUNK_SIZE);
    _active.reserve(CHUNK_SIZE);
    // The system's own time argument is not used, because each tween chooses between scaled and
    // unscaled time and Update needs both.
    _system = _engine->AddSystem(FramePhase::AfterUpdate, SYSTEM_ORDER, [this](float) {
        const TimeState& t = _engine->GetTime();
        Update(t.deltaTime, t.unscaledDeltaTime);
    });
}

TweenService::~TweenService() = default;

// Lookups that must tolerate having no engine or service use this and test for null; creating a
// tween goes through Get.
TweenService* TweenService::Find() {
    return Engine::FindCurrentService<TweenService>();
}

TweenService& TweenService::Get() {
    return Engine::Current().GetService<TweenService>();
}

uint32_t TweenService::Allocate() {
    if (_free.empty()) {
        const auto base = uint32_t(_chunks.size() * CHUNK_SIZE);
        // Each chunk is an array of its own, so growth never moves a record. References held while
        // a callback creates more tweens therefore stay valid.
        _chunks.push_back(std::make_unique<TweenRecord[]>(CHUNK_SIZE));
        // Both lists get room for every slot, so later pushes need no reallocation until another
        // chunk is added.
        _free.reserve(_chunks.size() * CHUNK_SIZE);
        _active.reserve(_chunks.size() * CHUNK_SIZE);
        // Pushed from high to low so that the lowest slot is handed out first.
        for (uint32_t i = CHUNK_SIZE; i-- > 0;)
            _free.push_back(base + i);
    }
    const uint32_t slot = _free.back();
    _free.pop_back();
    return slot;
}

void TweenService::Free(uint32_t slot) {
    TweenRecord& r = At(slot);
    // Children belong to their sequence and are released with it, nested sequences included,
    // before the item list is cleared.
    for (const SequenceItem& item : r.items)
        if (item.slot != NO_SLOT) Free(item.slot);
    // Keep the vectors' storage for the next tween in this slot.
    std::vector<SequenceItem> items = std::move(r.items);
    std::vector<Keyframe> keys = std::move(r.curve.keys);
    items.clear();
    keys.clear();
    // Drops the callbacks and setters with everything they captured. The tests for serial 0
    // elsewhere depend on this reset to recognise a freed slot.
    r = TweenRecord{};
    r.items = std::move(items);
    r.curve.keys = std::move(keys);
    _free.push_back(slot);
}

TweenHandle TweenService::Create(TweenKind kind, float duration) {
    const uint32_t slot = Allocate();
    TweenRecord& r = At(slot);
    // Serials start at 1, so a handle with serial 0 matches nothing. A new number for each use of
    // a slot also cuts off handles to its former tween.
    r.serial = ++g_nextSerial;
    r.self = slot;
    r.kind = kind;
    r.duration = SafeSeconds(duration);
    // A sequence's ease would bend the time of all its children, and a punch already has easing in
    // its strokes, so neither takes the default.
    r.ease = (kind == TweenKind::Sequence || IsPunchKind(kind)) ? Ease::Linear : defaultEase;
    _active.push_back(slot);
    ++_live;
    return TweenHandle(slot, r.serial);
}

// Null for an empty handle, a slot since reused and a tween already killed, even if its slot has
// not been swept yet.
TweenRecord* TweenService::Resolve(const TweenHandle& h) {
    if (h._serial == 0 || h._slot >= RecordCapacity()) return nullptr;
    TweenRecord& r = At(h._slot);
    return r.serial == h._serial && !r.killed ? &r : nullptr;
}

TweenHandle TweenService::HandleOf(uint32_t slot) {
    return TweenHandle(slot, At(slot).serial);
}

// A tween with no target counts as alive. The transform is looked up separately only when it
// differs from the target, which SetTarget can bring about.
bool TweenService::TargetsAlive(const TweenRecord& r) const {
    if (r.target && !EngineObject::Resolve(r.target)) return false;
    if (r.transform && !(r.transform == r.target) && !EngineObject::Resolve(r.transform))
        return false;
    return true;
}

// The slot is not freed here, because callers further up the stack may still hold the record.
void TweenService::MarkKilled(TweenRecord& r) {
    if (r.killed) return;
    r.killed = true;
    // Tells a step in progress that its record was changed by the callback it just ran.
    ++r.epoch;
    // Nested tweens left the count when they joined their sequence.
    if (r.parent == 0) --_live;
    _needsSweep = true;
    for (const SequenceItem& item : r.items)
        if (item.slot != NO_SLOT) MarkKilled(At(item.slot));
}

// A nested tween cannot be killed by itself; only its outermost sequence can.
void TweenService::Kill(TweenRecord& r, bool complete) {
    if (r.parent != 0 || r.killed) return;
    if (complete) {
        Complete(r);
        return;
    }
    MarkKilled(r);
}

void TweenService::Complete(TweenRecord& r) {
    if (r.parent != 0 || r.killed) return;
    // A tween that has already ended, or whose object is gone, is killed with no further value or
    // callback.
    if (r.complete || !TargetsAlive(r)) {
        MarkKilled(r);
        return;
    }
    // If this runs inside one of the tween's own callbacks, the interrupted step sees the new
    // epoch and stops.
    ++r.epoch;
    // Makes the full duration finite: in the third run `loopIndex` is 2, so `loops` becomes 3.
    if (r.loops < 0) r.loops = r.loopIndex + 1;  // endless: the end of the current run
    Goto(r, r.FullDuration(), true);
    // Unconditional, so even a Restart from the completion callback does not keep the tween alive.
    MarkKilled(r);
}

// Puts the start values back at once. `startedUp` stays set, so the start captured the first time
// is used again and a relative end is not added twice.
void TweenService::Restart(TweenRecord& r) {
    if (r.parent != 0 || r.killed) return;
    ++r.epoch;
    if (r.startedUp && TargetsAlive(r)) {
        if (r.kind != TweenKind::Sequence)
            Apply(r, 0, 0.0f);
        else if (r.position > 0)
            MoveTimeline(r, 0, false);
    }
    // Below 0 so that callbacks placed at time 0 fire again, since MoveTimeline fires only those
    // beyond the old position.
    r.position = -1;
    r.elapsed = 0;
    r.loopIndex = 0;
    r.complete = false;
    r.paused = false;
}

// Matches top-level tweens only. A child with this target inside a sequence goes on, unless the
// sequence itself has the target.
int TweenService::KillTarget(Handle target, bool complete) {
    int n = 0;
    const size_t count = _active.size();  // tweens made by completion callbacks stay
    for (size_t i = 0; i < count; ++i) {
        TweenRecord& r = At(_active[i]);
        if (r.serial == 0 || r.killed || r.parent != 0 || !(r.target == target)) continue;
        Kill(r, complete);
        ++n;
    }
    return n;
}

int TweenService::KillAll(bool complete) {
    int n = 0;
    // Fixed before the loop, so tweens created by completion callbacks survive this call too.
    const size_t count = _active.size();
    for (size_t i = 0; i < count; ++i) {
        TweenRecord& r = At(_active[i]);
        if (r.serial == 0 || r.killed || r.parent != 0) continue;
        Kill(r, complete);
        ++n;
    }
    return n;
}

// Paused tweens count. A tween whose object was destroyed does not, even before Update has killed
// it.
bool TweenService::IsTweening(Handle target) {
    for (uint32_t slot : _active) {
        const TweenRecord& r = At(slot);
        if (r.serial != 0 && !r.killed && r.parent == 0 && r.target == target && TargetsAlive(r))
            return true;
    }
    return false;
}

// Compacts the list in place and keeps its order, so surviving tweens go on updating in the order
// they were created.
void TweenService::Sweep() {
    if (!_needsSweep) return;
    _needsSweep = false;
    size_t w = 0;
    for (size_t i = 0; i < _active.size(); ++i) {
        const uint32_t slot = _active[i];
        TweenRecord& r = At(slot);
        if (r.serial == 0 || r.parent != 0) continue;  // freed with its sequence, or moved into one
        if (r.killed) {
            // Releases the children as well; their own entries in the list are then dropped by the
            // test above.
            Free(slot);
            continue;
        }
        _active[w++] = slot;
    }
    _active.resize(w);
}

void TweenService::Update(float dt, float realDt) {
    // A callback that calls Update again would advance tweens twice and sweep records still in
    // use.
    if (_inPass) return;
    _inPass = true;
    const size_t n = _active.size();  // tweens made during the pass start in the next one
    for (size_t i = 0; i < n; ++i) {
        // The list is indexed afresh each time because a callback can add to it and move its
        // storage, whereas the record itself stays put.
        TweenRecord& r = At(_active[i]);
        if (r.serial == 0 || r.killed || r.parent != 0) continue;
        // A destroyed target ends the tween without a last value or a completion callback.
        if (!TargetsAlive(r)) {
            MarkKilled(r);
            continue;
        }
        if (r.paused) continue;
        const uint32_t epoch = r.epoch;
        // A tween that reaches its end is killed by itself, so its handle stops resolving. If a
        // callback restarted it, it stays.
        if (Goto(r, r.elapsed + double(r.realTime ? realDt : dt), true) && r.epoch == epoch)
            MarkKilled(r);
    }
    _inPass = false;
    Sweep();
}

// --- playing ---------------------------------------------------------------------------

float TweenService::Progress(const TweenRecord& r, float fraction) const {
    if (r.useCurve) {
        const float end = r.curve.EndTime();
        // Stretches the curve over the run: with a last key at 2, fraction 0.5 reads the curve at
        // 1. A curve ending at 0 gets the fraction as it is.
        return r.curve.Evaluate(end > 0.0f ? fraction * end : fraction);
    }
    return Evaluate(r.ease, fraction);
}

// Start values are read on the first step past the delay, not at creation, so a delayed or
// appended tween sets out from where the object is by then.
void TweenService::Startup(TweenRecord& r) {
    r.startedUp = true;
    if (IsTransformKind(r.kind)) {
        auto* tr = static_cast<Transform*>(EngineObject::Resolve(r.transform));
        if (!tr) return;
        switch (r.kind) {
            case TweenKind::Position:
            case TweenKind::Jump:
                r.from = Vec4(tr->Position(), 0);
                break;
            case TweenKind::LocalPosition:
            case TweenKind::LocalJump:
            case TweenKind::PunchPosition:
                r.from = Vec4(tr->LocalPosition(), 0);
                break;
            case TweenKind::Scale:
            case TweenKind::PunchScale:
                r.from = Vec4(tr->LocalScale(), 0);
                break;
            case TweenKind::Rotation:
                r.qFrom = tr->Rotation();
                break;
            case TweenKind::LocalRotation:
                r.qFrom = tr->LocalRotation();
                break;
            default:
                break;
        }
    }
    // Turns an offset into an end value: from 2 with offset 3 ends at 5. Punches are left out
    // because Apply already treats their `to` as an offset.
    if (r.relative && !IsPunchKind(r.kind)) {
        if (IsRotationKind(r.kind))
            r.qTo = glm::normalize(r.qFrom * r.qTo);
        else
            r.to = r.from + r.to;
    }
}

void TweenService::Apply(TweenRecord& r, int loopIndex, float fraction) {
    // Mirrored before easing, so an odd run retraces the same path backwards.
    if (r.loopType == LoopType::Yoyo && (loopIndex & 1)) fraction = 1.0f - fraction;
    const float p = Progress(r, fraction);
    const float runs = r.loopType == LoopType::Incremental ? float(loopIndex) : 0.0f;
    // Incremental runs each add the whole distance: from 0 to 10, halfway through run index 2,
    // gives 10 * (0.5 + 2) = 25.
    const Vec4 value = r.from + (r.to - r.from) * (p + runs);

    Transform* tr = nullptr;
    if (IsTransformKind(r.kind)) {
        tr = static_cast<Transform*>(EngineObject::Resolve(r.transform));
        if (!tr) return;
    }
    switch (r.kind) {
        case TweenKind::Call:
        case TweenKind::Sequence:
            break;
        case TweenKind::Position:
            tr->SetPosition(Vec3(value));
            break;
        case TweenKind::LocalPosition:
            tr->SetLocalPosition(Vec3(value));
            break;
        case TweenKind::Jump:
        case TweenKind::LocalJump: {
            Vec3 v(value);
            // The hop is added to height alone, on top of the straight path, and is 0 at both
            // ends. It uses eased progress, so the hops follow the ease too.
            v.y += r.power * JumpArc(p, r.count);
            if (r.kind == TweenKind::Jump)
                tr->SetPosition(v);
            else
                tr->SetLocalPosition(v);
            break;
        }
        case TweenKind::Scale:
            tr->SetLocalScale(Vec3(value));
            break;
        case TweenKind::Rotation:
        case TweenKind::LocalRotation: {
            Quat q = glm::normalize(glm::slerp(r.qFrom, r.qTo, p));
            // The slerp covers the current run; the turns of the earlier runs are put in front of
            // it.
            if (loopIndex > 0 && r.loopType == LoopType::Incremental)
                q = glm::normalize(IncrementalRotation(r.qFrom, r.qTo, loopIndex) * q);
            if (r.kind == TweenKind::Rotation)
                tr->SetRotation(q);
            else
                tr->SetLocalRotation(q);
            break;
        }
        case TweenKind::PunchScale:
        case TweenKind::PunchPosition: {
            // The shape is 0 at both ends, so a finished punch leaves the object exactly at its
            // start value.
            const Vec3 v = Vec3(r.from) + Vec3(r.to) * PunchShape(p, r.count, r.power);
            if (r.kind == TweenKind::PunchScale)
                tr->SetLocalScale(v);
            else
                tr->SetLocalPosition(v);
            break;
        }
        case TweenKind::Float:
            // Calling an empty std::function throws, hence the test. A setter may kill its own
            // tween: the record and this function stay in place until the sweep.
            if (r.setFloat) r.setFloat(value.x);
            break;
        case TweenKind::Vector2:
            if (r.setVec2) r.setVec2(Vec2(value));
            break;
        case TweenKind::Vector3:
            if (r.setVec3) r.setVec3(Vec3(value));
            break;
        case TweenKind::Color:
            if (r.setColor) r.setColor(ih::Color(value.x, value.y, value.z, value.w));
            break;
    }
}

namespace {
// Which run the playhead is in, how far into it (0..1) and whether the tween has ended.
struct RunPosition {
    // Counted from 0.
    int loopIndex;
    double local;  // seconds into the run
    bool done;
};
RunPosition Locate(const TweenRecord& r, double t) {
    const double d = r.duration;
    const int lastRun = r.loops > 0 ? r.loops - 1 : 0;
    // With no length the tween is over at once, even when set to loop endlessly.
    if (d <= 0) return {lastRun, 0, true};
    // The exact end belongs to the last run, not to the start of one more: 3 runs of 2 s at t = 6
    // give run 2 with 2 s in it. At t = 5 the code below gives run 2 with 1 s.
    if (r.loops >= 0 && t >= d * r.loops) return {lastRun, d, true};
    const double k = std::floor(t / d);
    // The cap keeps the index of an endless tween within an int.
    return {int(std::min(k, 2e9)), t - k * d, false};
}

// The end of a step once the values are applied: the update callback, then the completion
// callback on first reaching the end. True once ended, false when a callback killed,
// completed or restarted the tween (`epoch` is the one before the step).
bool FinishStep(TweenRecord& r, uint32_t epoch, bool done, bool callbacks) {
    if (callbacks) {
        // Runs on the last step as well, before the completion callback.
        CallKept(r.onUpdate);
        if (r.epoch != epoch || r.killed) return false;
    }
    if (!done) {
        // A sequence can move a finished child back, which must then be able to complete again.
        r.complete = false;
        return false;
    }
    // Standing at the end still returns true, but the completion callback fires only on arrival.
    if (!r.complete) {
        r.complete = true;
        if (callbacks) {
            CallKept(r.onComplete);
            if (r.epoch != epoch || r.killed) return false;
        }
    }
    return true;
}
}  // namespace

bool TweenService::Goto(TweenRecord& r, double time, bool callbacks) {
    if (r.kind == TweenKind::Sequence) return GotoSequence(r, time, callbacks);
    const double previous = r.elapsed;
    r.elapsed = time;
    if (time < r.delay) {
        if (r.startedUp && time < previous) {  // rewound into the delay (sequences)
            r.loopIndex = 0;
            r.complete = false;
            Apply(r, 0, 0.0f);
        }
        return false;
    }
    const uint32_t epoch = r.epoch;
    if (!r.startedUp) Startup(r);
    const RunPosition at = Locate(r, time - r.delay);
    r.loopIndex = at.loopIndex;
    // A tween of zero length jumps straight to its end value.
    const float fraction = r.duration > 0 ? float(at.local / r.duration) : 1.0f;
    Apply(r, at.loopIndex, fraction);
    // A setter called by Apply may have killed or restarted this tween.
    if (r.epoch != epoch || r.killed) return false;
    return FinishStep(r, epoch, at.done, callbacks);
}

bool TweenService::GotoSequence(TweenRecord& s, double time, bool callbacks) {
    const double previous = s.elapsed;
    s.elapsed = time;
    const uint32_t epoch = s.epoch;
    if (time < s.delay) {
        if (s.startedUp && time < previous) {
            if (s.position > 0) MoveTimeline(s, 0, false);
            // Below 0, so that items at time 0 count as ahead again.
            s.position = -1;
            s.loopIndex = 0;
            s.complete = false;
        }
        return false;
    }
    s.startedUp = true;
    const RunPosition at = Locate(s, time - s.delay);
    const double d = s.duration;

    // Whole runs passed within one pass: skip all but the last two, keeping the yoyo direction.
    if (at.loopIndex - s.loopIndex > 2) s.loopIndex += (at.loopIndex - s.loopIndex - 2) & ~1;
    // Plays each passed run to its end first, so its callbacks fire and its end values are set.
    // Going from run 0 to 6, the line above skips (6 - 0 - 2) & ~1 = 4 runs, leaving runs 4 and 5;
    // callbacks in the skipped ones are not called. An even skip preserves whether a run is odd.
    while (s.loopIndex < at.loopIndex) {
        const bool backwards = s.loopType == LoopType::Yoyo && (s.loopIndex & 1);
        MoveTimeline(s, backwards ? 0 : d, callbacks);
        if (s.epoch != epoch || s.killed) return false;
        ++s.loopIndex;
        // Incremental sequences are rewound like restarting ones; their children do not build up
        // an offset.
        if (s.loopType != LoopType::Yoyo) {
            MoveTimeline(s, 0, false);  // rewind: the next run starts from the start values
            s.position = -1;
        }
    }
    float fraction = d > 0 ? float(at.local / d) : 1.0f;
    if (s.loopType == LoopType::Yoyo && (at.loopIndex & 1)) fraction = 1.0f - fraction;
    // With no length the timeline still moves from -1 to 0, which reaches the items placed at 0.
    MoveTimeline(s, d > 0 ? d * double(Progress(s, fraction)) : 0.0, callbacks);
    if (s.epoch != epoch || s.killed) return false;
    return FinishStep(s, epoch, at.done, callbacks);
}

void TweenService::MoveTimeline(TweenRecord& s, double to, bool callbacks) {
    const double from = s.position;
    if (to == from) return;
    s.position = to;
    const bool forward = to > from;
    const uint32_t epoch = s.epoch;
    const size_t n = s.items.size();  // a started sequence takes no new items
    for (size_t k = 0; k < n; ++k) {
        // Going back, the item added last is undone first. If two children drive the same value,
        // the earlier one's start value is written last and stays.
        const size_t i = forward ? k : n - 1 - k;
        if (s.items[i].slot == NO_SLOT) {
            // The range leaves out `from` and includes `to`, so a callback at 1.0 fires when a
            // step lands on 1.0 and not again on the next step.
            if (forward && callbacks && from < s.items[i].at && s.items[i].at <= to) {
                CallKept(s.items[i].callback);
                if (s.epoch != epoch || s.killed) return;
            }
            continue;
        }
        TweenRecord& c = At(s.items[i].slot);
        const double start = s.items[i].at;
        const double length = c.FullDuration();
        double local;
        if (forward) {
            if (to < start) continue;
            // A child's length includes its delay and loops. Capping there brings it exactly to
            // its end however far the step went.
            local = std::min(to - start, length);
            if (c.elapsed >= local) continue;
        } else {
            if (c.elapsed < 0) continue;  // never reached
            // A child that starts after `to` goes back to 0, which restores its start value.
            local = std::clamp(to - start, 0.0, length);
            if (c.elapsed <= local) continue;
        }
        if (!TargetsAlive(c)) continue;  // its object is gone: leave it alone
        // Going back fires no update or completion callbacks, though value setters still run.
        Goto(c, local, callbacks && forward);
        if (s.epoch != epoch || s.killed) return;
    }
}

namespace {
// The current engine's tween service and the handle's live record; the record is null when
// there is none.
struct Found {
    TweenService* service;
    TweenRecord* record;
};
// A record implies a service, so callers need to test only the record.
Found Lookup(const TweenHandle& h) {
    TweenService* s = TweenService::Find();
    return {s, s ? s->Resolve(h) : nullptr};
}
}  // namespace

// --- sequences -------------------------------------------------------------------------

bool TweenService::Editable(const TweenRecord& seq, const char* what) const {
    if (seq.kind != TweenKind::Sequence) return false;
    // A timeline that has already moved could have passed the new item's time. An elapsed time
    // other than 0 covers a sequence still waiting in its delay.
    if (seq.startedUp || seq.elapsed != 0 || seq.parent != 0) {
        Log::Warning(std::string("Sequence: cannot ") + what +
                     " once the sequence has started or is nested");
        return false;
    }
    return true;
}

// A negative `at` means the current end of the sequence.
bool TweenService::AddToSequence(TweenRecord& seq, const TweenHandle& child, float at, bool join) {
    if (!Editable(seq, "add a tween")) return false;
    TweenRecord* c = Resolve(child);
    if (!c || c == &seq) {
        Log::Warning("Sequence: the tween to add is not active");
        return false;
    }
    if (c->parent != 0 || c->startedUp || c->elapsed != 0) {
        Log::Warning("Sequence: only a fresh tween can be added (not started, not in a sequence)");
        return false;
    }
    // An endless child would give the sequence no finite length.
    if (c->loops < 0) {
        Log::Warning("Sequence: an endless tween plays once inside a sequence");
        c->loops = 1;
    }
    // After appending 2 s and then 1 s, the last start is 2 and the length 3. Joining a 4 s tween
    // starts it at 2 as well and extends the length to 6.
    const float start = join ? seq.lastStart : (at < 0 ? seq.duration : at);
    // Stored as slot + 1 so that 0 can mean no parent, since slot 0 is a valid slot.
    c->parent = seq.self + 1;
    // Below 0 means not reached yet, so even a move to local time 0 starts the child.
    c->elapsed = -1;
    c->paused = false;
    --_live;
    _needsSweep = true;  // leaves the top-level list
    seq.items.push_back({start, c->self, {}});
    seq.lastStart = start;
    // The child's delay and loops are measured now. Set them before adding it, because later
    // changes do not extend the sequence.
    seq.duration = std::max(seq.duration, start + c->FullDuration());
    return true;
}

bool TweenService::AddCallback(TweenRecord& seq, float at, std::function<void()> callback,
                               bool join) {
    if (!Editable(seq, "add a callback")) return false;
    const float start = join ? seq.lastStart : (at < 0 ? seq.duration : at);
    seq.items.push_back({start, NO_SLOT, std::move(callback)});
    // A tween joined next starts together with this callback.
    seq.lastStart = start;
    seq.duration = std::max(seq.duration, start);
    return true;
}

void TweenService::AddInterval(TweenRecord& seq, float seconds) {
    if (!Editable(seq, "add an interval")) return;
    // Only the end moves. A Join after an interval still lines up with the last item, not with the
    // end of the gap.
    seq.duration += SafeSeconds(seconds);
}

namespace {
Found LookupSequence(const TweenHandle& h) {
    Found f = Lookup(h);
    if (f.record && f.record->kind != TweenKind::Sequence) f.record = nullptr;
    return f;
}
}  // namespace

Sequence& Sequence::Append(TweenHandle tween) {
    // If the sequence is no longer live, nothing happens and the tween goes on playing by itself.
    if (auto [s, r] = LookupSequence(_handle); r) s->AddToSequence(*r, tween, -1, false);
    return *this;
}

Sequence& Sequence::Join(TweenHandle tween) {
    if (auto [s, r] = LookupSequence(_handle); r) s->AddToSequence(*r, tween, -1, true);
    return *this;
}

// Negative times are raised to 0 first, since AddToSequence would take them as a request to
// append.
Sequence& Sequence::Insert(float at, TweenHandle tween) {
    if (auto [s, r] = LookupSequence(_handle); r)
        s->AddToSequence(*r, tween, SafeSeconds(at), false);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (auto [s, r] = LookupSequence(_handle); r) s->AddInterval(*r, seconds);
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    if (auto [s, r] = LookupSequence(_handle); r)
        s->AddCallback(*r, -1, std::move(callback), false);
    return *this;
}

Sequence& Sequence::InsertCallback(float at, std::function<void()> callback) {
    if (auto [s, r] = LookupSequence(_handle); r)
        s->AddCallback(*r, SafeSeconds(at), std::move(callback), false);
    return *this;
}

// --- handles ---------------------------------------------------------------------------

namespace {
TweenRecord* Live(const TweenHandle& h) {
    return Lookup(h).record;
}
}  // namespace

TweenHandle& TweenHandle::SetEase(Ease ease) {
    if (TweenRecord* r = Live(*this)) {
        // The last ease set wins, so an earlier curve is switched off.
        r->ease = ease;
        r->useCurve = false;
    }
    return *this;
}

TweenHandle& TweenHandle::SetEase(const AnimationCurve& curve) {
    // An empty curve is ignored and the present ease stays.
    if (TweenRecord* r = Live(*this); r && !curve.Empty()) {
        r->curve.keys.assign(curve.keys.begin(), curve.keys.end());
        r->useCurve = true;
    }
    return *this;
}

TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
    if (TweenRecord* r = Live(*this)) {
        if (loops < 0 && r->parent != 0) loops = 1;
        // Any negative count means endless, and 0 is raised to one run.
        r->loops = loops < 0 ? -1 : std::max(loops, 1);
        r->loopType = type;
    }
    return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
    if (TweenRecord* r = Live(*this)) r->delay = SafeSeconds(seconds);
    return *this;
}

// Read only for top-level tweens; inside a sequence the outermost sequence's setting applies.
TweenHandle& TweenHandle::SetUpdate(bool realTime) {
    if (TweenRecord* r = Live(*this)) r->realTime = realTime;
    return *this;
}

// Changes which object Kill and IsTweening match and whose destruction ends the tween. The
// transform being moved stays the same.
TweenHandle& TweenHandle::SetTarget(Ref<EngineObject> target) {
    if (TweenRecord* r = Live(*this)) r->target = target.GetHandle();
    return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
    if (TweenRecord* r = Live(*this)) r->onComplete = std::move(callback);
    return *this;
}

TweenHandle& TweenHandle::OnUpdate(std::function<void()> callback) {
    if (TweenRecord* r = Live(*this)) r->onUpdate = std::move(callback);
    return *this;
}

TweenHandle& TweenHandle::SetRelative(bool relative) {
    // Once started, the end value has been worked out, so a change would come too late.
    if (TweenRecord* r = Live(*this); r && !r->startedUp) r->relative = relative;
    return *this;
}

void TweenHandle::Kill(bool complete) {
    if (auto [s, r] = Lookup(*this); r) s->Kill(*r, complete);
}

void TweenHandle::Complete() {
    if (auto [s, r] = Lookup(*this); r) s->Complete(*r);
}

void TweenHandle::Restart() {
    if (auto [s, r] = Lookup(*this); r) s->Restart(*r);
}

bool TweenHandle::IsActive() const {
    auto [s, r] = Lookup(*this);
    // The target is checked as well, because a tween whose object has gone remains unkilled until
    // the next Update.
    return r && s->TargetsAlive(*r);
}

bool TweenHandle::IsPlaying() const {
    auto [s, r] = Lookup(*this);
    if (!r || !s->TargetsAlive(*r)) return false;
    // Children follow their sequence, so the pause flag of the outermost one decides.
    while (r->parent != 0)
        r = s->ParentOf(*r);
    return !r->paused;
}

void TweenHandle::Pause() {
    if (TweenRecord* r = Live(*this); r && r->parent == 0) r->paused = true;
}

void TweenHandle::Play() {
    if (TweenRecord* r = Live(*this); r && r->parent == 0) r->paused = false;
}

float TweenHandle::Elapsed() const {
    const TweenRecord* r = Live(*this);
    // Leaves out the delay but counts all runs so far. A child not yet reached, at -1, reads as 0.
    return r ? float(std::max(0.0, r->elapsed - r->delay)) : 0.0f;
}

float TweenHandle::Duration(bool includeLoops) const {
    const TweenRecord* r = Live(*this);
    if (!r) return 0.0f;
    if (!includeLoops) return r->duration;
    return r->loops < 0 ? std::numeric_limits<float>::infinity() : r->duration * float(r->loops);
}

// --- Tweens:: --------------------------------------------------------------------------

namespace Tweens {
namespace {
TweenRecord& Make(TweenKind kind, float duration, TweenHandle& out) {
    TweenService& s = TweenService::Get();
    out = s.Create(kind, duration);
    // The record was just created, so it resolves, and the reference survives later growth.
    return *s.Resolve(out);
}

TweenHandle MakeOnTransform(TweenKind kind, Transform& t, float duration, const Vec3& to) {
    TweenHandle h;
    TweenRecord& r = Make(kind, duration, h);
    // `transform` is what gets moved and `target` is what Kill matches. The start is left for
    // Startup to read.
    r.transform = r.target = t.GetHandle();
    r.to = Vec4(to, 0);
    return h;
}

TweenHandle MakeRotation(TweenKind kind, Transform& t, const Quat& to, float duration) {
    TweenHandle h;
    TweenRecord& r = Make(kind, duration, h);
    r.transform = r.target = t.GetHandle();
    // Slerp expects unit quaternions.
    r.qTo = glm::normalize(to);
    return h;
}

TweenHandle MakeJump(TweenKind kind, Transform& t, const Vec3& to, float power, int jumps,
                     float duration) {
    TweenHandle h = MakeOnTransform(kind, t, duration, to);
    TweenRecord& r = *TweenService::Get().Resolve(h);
    // A power that is not finite becomes 0, which leaves a straight move.
    r.power = std::isfinite(power) ? power : 0.0f;
    r.count = std::max(jumps, 1);
    return h;
}

TweenHandle MakePunch(TweenKind kind, Transform& t, const Vec3& punch, float duration, int vibrato,
                      float elasticity) {
    TweenHandle h = MakeOnTransform(kind, t, duration, punch);
    TweenRecord& r = *TweenService::Get().Resolve(h);
    // `vibrato` is strokes per second: 10 over 0.5 s makes 5. At least 2 are needed, one out and
    // one back.
    const float strokes = float(std::max(vibrato, 0)) * SafeSeconds(duration);
    r.count = int(std::clamp(strokes, 2.0f, float(MAX_PUNCH_STROKES)));
    // At 0 the punch never swings past its start; at 1 it swings back with the full strength of
    // that stroke.
    r.power = std::isfinite(elasticity) ? std::clamp(elasticity, 0.0f, 1.0f) : 1.0f;
    return h;
}
}  // namespace

TweenHandle Move(Transform& t, const Vec3& to, float duration) {
    return MakeOnTransform(TweenKind::Position, t, duration, to);
}
TweenHandle LocalMove(Transform& t, const Vec3& to, float duration) {
    return MakeOnTransform(TweenKind::LocalPosition, t, duration, to);
}
TweenHandle Jump(Transform& t, const Vec3& to, float jumpPower, int numJumps, float duration) {
    return MakeJump(TweenKind::Jump, t, to, jumpPower, numJumps, duration);
}
TweenHandle LocalJump(Transform& t, const Vec3& to, float jumpPower, int numJumps, float duration) {
    return MakeJump(TweenKind::LocalJump, t, to, jumpPower, numJumps, duration);
}
TweenHandle Scale(Transform& t, const Vec3& to, float duration) {
    return MakeOnTransform(TweenKind::Scale, t, duration, to);
}
TweenHandle Scale(Transform& t, float to, float duration) {
    return Scale(t, Vec3(to), duration);
}
TweenHandle Rotate(Transform& t, const Quat& to, float duration) {
    return MakeRotation(TweenKind::Rotation, t, to, duration);
}
TweenHandle LocalRotate(Transform& t, const Quat& to, float duration) {
    return MakeRotation(TweenKind::LocalRotation, t, to, duration);
}
TweenHandle PunchScale(Transform& t, const Vec3& punch, float duration, int vibrato,
                       float elasticity) {
    return MakePunch(TweenKind::PunchScale, t, punch, duration, vibrato, elasticity);
}
TweenHandle PunchPosition(Transform& t, const Vec3& punch, float duration, int vibrato,
                          float elasticity) {
    return MakePunch(TweenKind::PunchPosition, t, punch, duration, vibrato, elasticity);
}

TweenHandle Float(float from, float to, float duration, std::function<void(float)> setter) {
    TweenHandle h;
    TweenRecord& r = Make(TweenKind::Float, duration, h);
    // Value tweens are given their start here, as Startup reads one only from transforms.
    r.from.x = from;
    r.to.x = to;
    r.setFloat = std::move(setter);
    return h;
}

TweenHandle Vector2(const Vec2& from, const Vec2& to, float duration,
                    std::function<void(const Vec2&)> setter) {
    TweenHandle h;
    TweenRecord& r = Make(TweenKind::Vector2, duration, h);
    r.from = Vec4(from, 0, 0);
    r.to = Vec4(to, 0, 0);
    r.setVec2 = std::move(setter);
    return h;
}

TweenHandle Vector3(const Vec3& from, const Vec3& to, float duration,
                    std::function<void(const Vec3&)> setter) {
    TweenHandle h;
    TweenRecord& r = Make(TweenKind::Vector3, duration, h);
    r.from = Vec4(from, 0);
    r.to = Vec4(to, 0);
    r.setVec3 = std::move(setter);
    return h;
}

TweenHandle Color(const ih::Color& from, const ih::Color& to, float duration,
                  std::function<void(const ih::Color&)> setter) {
    TweenHandle h;
    TweenRecord& r = Make(TweenKind::Color, duration, h);
    r.from = from.ToVec4();
    r.to = to.ToVec4();
    r.setColor = std::move(setter);
    return h;
}

TweenHandle DelayedCall(float delay, std::function<void()> callback) {
    TweenHandle h;
    // The delay serves as the duration, so the callback is simply the completion of a tween that
    // writes nothing. A delay of 0 fires in the next Update pass.
    TweenRecord& r = Make(TweenKind::Call, delay, h);
    r.ease = Ease::Linear;
    r.onComplete = std::move(callback);
    return h;
}

Sequence NewSequence() {
    TweenHandle h;
    // The length begins at 0 and grows with each item. Fill the sequence before the next Update
    // pass, which would end an empty one.
    Make(TweenKind::Sequence, 0, h);
    return Sequence(h);
}

void Kill(const EngineObject& target, bool complete) {
    if (TweenService* s = TweenService::Find()) s->KillTarget(target.GetHandle(), complete);
}

int KillAll(bool complete) {
    TweenService* s = TweenService::Find();
    return s ? s->KillAll(complete) : 0;
}

bool IsTweening(const EngineObject& target) {
    TweenService* s = TweenService::Find();
    return s && s->IsTweening(target.GetHandle());
}

size_t ActiveCount() {
    TweenService* s = TweenService::Find();
    return s ? s->ActiveCount() : 0;
}

void SetDefaultEase(Ease ease) {
    // Create copies this value, so existing tweens keep their ease.
    TweenService::Get().defaultEase = ease;
}
Ease DefaultEase() {
    return TweenService::Get().defaultEase;
}

}  // namespace Tweens

}  // namespace ih
