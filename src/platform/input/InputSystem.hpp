// Platform-internal: the per-engine state behind Input.hpp. The SDL source and the
// script player feed it; everything else uses Input.hpp.
#pragma once

#include "platform/input/Input.hpp"
#include "platform/input/InputScript.hpp"
#include "platform/scene/Engine.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace ih {

// Where a raw touch comes from; together with the ids it identifies one finger.
struct TouchKey {
    enum class Source : uint8_t { Explicit, Mouse, Finger };
    Source source = Source::Explicit;
    int64_t a = 0;  // Explicit: the finger id; Finger: the SDL touch device
    int64_t b = 0;  // Finger: the SDL finger id
    bool operator==(const TouchKey&) const = default;
};

struct RawTouchEvent {
    TouchKey key;
    int preferredId = 0;  // finger id to take when free
    TouchPhase phase = TouchPhase::Began;
    bool hasPosition = true;
    Vec2 position{0.0f};
};

class SdlInputSource;
struct SdlInputSourceDeleter {
    void operator()(SdlInputSource* source) const;
};

// Expands a script into raw events frame by frame.
class InputScriptPlayer {
public:
    explicit InputScriptPlayer(InputScript script, double startTime);
    // Appends the events of the frame at game time `now`; `stickRadius` in pixels.
    void Emit(double now, float stickRadius, std::vector<RawTouchEvent>& out);
    bool Finished() const { return _next >= _script.Events().size() && _actions.empty(); }

private:
    struct Action {
        InputScriptEvent::Kind kind;
        int finger;
        double start;
        int frames;  // frames since the one it went down in
        bool reached;
        Vec2 from, to, stick;
        double duration;
    };
    InputScript _script;
    double _startTime;
    size_t _next = 0;
    std::vector<Action> _actions;
};

class InputSystem final : public EngineService {
public:
    InputSystem();
    ~InputSystem() override;

    static InputSystem& Get() { return Engine::Current().GetService<InputSystem>(); }

    void Queue(const RawTouchEvent& e) { _pending.push_back(e); }
    void CancelAll(bool platformOnly);
    void PlayScript(const InputScript& script);
    bool ScriptPlaying() const { return _script.has_value(); }

    const std::vector<Touch>& Touches() const { return _touches; }

    void SetSteerKey(SteerKey key, bool down);
    void ReleaseAllSteerKeys() { _keys = 0; }
    void SetControllerStick(Vec2 stick) { _stick = stick; }
    Vec2 Steering() const;

    float stickRadiusPixels = 0;  // 0: 1 cm at the screen's density
    bool cursorLocked = false;
    bool textEntry = false;
    Event<const TextEntryEvent&> textEntered;

    Subscription AddHitTest(UiHitTest test);
    SceneObject* HitTest(Vec2 p) const;
    Event<const UiPointerEvent&> uiPointer;

    // One gathering; the BeginFrame system calls it.
    void Gather();

private:
    struct Active {
        TouchKey key;
        Touch touch;
        Vec2 frameStart;  // position at the start of this frame
    };
    struct HitTests;

    Active* Find(const TouchKey& key);
    bool Blocked(const TouchKey& key) const;
    int FreeId(int preferred) const;
    // False when the event must wait for the next frame.
    bool Apply(const RawTouchEvent& e);

    std::vector<Active> _active;
    std::vector<Touch> _touches;
    std::vector<RawTouchEvent> _pending, _deferred;
    std::vector<TouchKey> _blocked;
    std::optional<InputScriptPlayer> _script;
    uint32_t _keys = 0;
    Vec2 _stick{0.0f};
    std::shared_ptr<HitTests> _hitTests;
    std::unique_ptr<SdlInputSource, SdlInputSourceDeleter> _sdl;
    Subscription _system;
};

// Connects the SDL event stream (SdlInput.cpp).
std::unique_ptr<SdlInputSource, SdlInputSourceDeleter> MakeSdlInputSource(InputSystem& system);

}  // namespace ih
