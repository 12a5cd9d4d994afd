// The per-engine runner behind Tweens:: and TweenHandle. Game code uses Tween.hpp; this header
// is for the platform, tests and benchmarks.
//
// Tween records live in fixed chunks that never move or shrink (handles and running callbacks
// keep valid addresses); a killed record is recycled after the tween pass, so a frame with a
// steady set of tweens allocates nothing.
#pragma once

#include "platform/event/Event.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/tween/Tween.hpp"

#include <limits>
#include <memory>
#include <vector>

namespace ih {

namespace detail {

enum class TweenKind : uint8_t {
    Call,  // nothing applied: delayed calls
    Position,
    LocalPosition,
    Jump,
    LocalJump,
    Scale,
    Rotation,
    LocalRotation,
    PunchScale,
    PunchPosition,
    Float,
    Vector2,
    Vector3,
    Color,
    Sequence,
};

struct SequenceItem {
    float at = 0;
    uint32_t slot = 0;  // the nested tween; unused for callbacks
    std::function<void()> callback;
};

struct TweenRecord {
    uint64_t serial = 0;  // 0: free
    uint32_t self = 0;    // its slot
    uint32_t parent = 0;  // slot + 1 of the sequence holding it; 0: top level
    uint32_t epoch = 0;   // bumped by Kill, Complete and Restart: a callback changed the playhead
    TweenKind kind = TweenKind::Call;
    Ease ease = Ease::OutQuad;
    LoopType loopType = LoopType::Restart;
    bool useCurve = false;
    bool killed = false;
    bool paused = false;
    bool startedUp = false;  // start values read
    bool complete = false;
    bool relative = false;
    bool realTime = false;
    int loops = 1;  // -1 endless
    int loopIndex = 0;
    float duration = 0;  // one run; a sequence: its timeline's length
    float delay = 0;
    double elapsed = 0;  // playhead, delay included; -1: a nested tween not begun
    Handle target;
    Handle transform;  // the transform driven (transform kinds)

    Vec4 from{0}, to{0};
    Quat qFrom{1, 0, 0, 0}, qTo{1, 0, 0, 0};
    float power = 0;  // jump height; punch elasticity
    int count = 1;    // jumps; punch strokes

    AnimationCurve curve;
    std::function<void(float)> setFloat;
    std::function<void(const Vec2&)> setVec2;
    std::function<void(const Vec3&)> setVec3;
    std::function<void(const ih::Color&)> setColor;
    std::function<void()> onComplete;
    std::function<void()> onUpdate;

    // Sequences.
    std::vector<SequenceItem> items;  // in insertion order
    float lastStart = 0;              // where Join puts the next tween
    double position = -1;             // timeline position; -1: before the start

    float FullDuration() const {
        return loops < 0 ? std::numeric_limits<float>::infinity() : delay + duration * float(loops);
    }
};

}  // namespace detail

class TweenService : public EngineService {
public:
    static constexpr int SYSTEM_ORDER = 0;  // within FramePhase::AfterUpdate
    static constexpr uint32_t CHUNK_SIZE = 256;

    TweenService();
    ~TweenService() override;

    // The current engine's service, or nullptr when there is no engine or no tween was made.
    static TweenService* Find();
    static TweenService& Get();

    // One tween pass: game-time tweens by `dt`, real-time ones by `realDt`.
    void Update(float dt, float realDt);

    size_t ActiveCount() const { return _live; }
    size_t RecordCapacity() const { return _chunks.size() * CHUNK_SIZE; }  // pool size, for tests
    Ease defaultEase = Ease::OutQuad;

    // --- used by Tweens:: and the handles --------------------------------------------------
    TweenHandle Create(detail::TweenKind kind, float duration);
    detail::TweenRecord* Resolve(const TweenHandle& h);  // live (not killed) or nullptr
    TweenHandle HandleOf(uint32_t slot);
    void Kill(detail::TweenRecord& r, bool complete);
    void Complete(detail::TweenRecord& r);
    void Restart(detail::TweenRecord& r);
    int KillTarget(Handle target, bool complete);
    int KillAll(bool complete);
    bool IsTweening(Handle target);
    bool AddToSequence(detail::TweenRecord& seq, const TweenHandle& child, float at, bool join);
    bool AddCallback(detail::TweenRecord& seq, float at, std::function<void()> callback, bool join);
    void AddInterval(detail::TweenRecord& seq, float seconds);
    bool TargetsAlive(const detail::TweenRecord& r) const;
    detail::TweenRecord* ParentOf(const detail::TweenRecord& r) {
        return r.parent ? &At(r.parent - 1) : nullptr;
    }

private:
    detail::TweenRecord& At(uint32_t slot) { return _chunks[slot / CHUNK_SIZE][slot % CHUNK_SIZE]; }
    uint32_t Allocate();
    void Free(uint32_t slot);
    void Sweep();

    // Moves the playhead of `r` to `time` (delay included). True once it reached its end.
    bool Goto(detail::TweenRecord& r, double time, bool callbacks);
    bool GotoSequence(detail::TweenRecord& s, double time, bool callbacks);
    void MoveTimeline(detail::TweenRecord& s, double to, bool callbacks);
    void Startup(detail::TweenRecord& r);
    void Apply(detail::TweenRecord& r, int loopIndex, float fraction);
    float Progress(const detail::TweenRecord& r, float fraction) const;
    void MarkKilled(detail::TweenRecord& r);
    bool Editable(const detail::TweenRecord& seq, const char* what) const;

    Engine* _engine;
    Subscription _system;
    std::vector<std::unique_ptr<detail::TweenRecord[]>> _chunks;
    std::vector<uint32_t> _free;
    std::vector<uint32_t> _active;  // top-level slots in creation order
    size_t _live = 0;
    bool _inPass = false;
    bool _needsSweep = false;
};

}  // namespace ih
