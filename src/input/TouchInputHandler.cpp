/*
 * Drives the touch manager once per frame and lets components listen to it. A per-run state
 * service holds the current handler, the manager and the frame hook, and updates the manager only
 * while the handler is present, active and enabled. The manager is created on first request, which
 * needs a handler, and BaseTouchInput subscribes its callbacks to it. Input can be switched at
 * once or by a delayed routine.
 */
#include "input/TouchInputHandler.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"

#include <memory>

IH_TYPE(PallimorTools::TouchInput::TouchInputHandler) {
    using H = PallimorTools::TouchInput::TouchInputHandler;
    t.Field("IsInputActive", &H::IsInputActive);
    t.Field("Settings", &H::Settings);
    t.Field("autoEnabledOnStart", &H::autoEnabledOnStart);
}

IH_TYPE(PallimorTools::TouchInput::BaseTouchInput) {}

namespace PallimorTools::TouchInput {
namespace {

// The class-wide state of the handler, per run.
struct TouchInputState final : ih::EngineService {
    ih::Ref<TouchInputHandler> instance;
    std::unique_ptr<TouchManager> manager;
    std::unique_ptr<TouchManagerSettings> defaultSettings;  // for a handler without Settings
    bool useCursorMode = false;
    ih::Subscription frame;

    TouchInputState() {
        ih::Input::TouchCount();  // the platform's gathering exists (and runs) before this
        frame = ih::Engine::Current().AddSystem(
            ih::FramePhase::BeginFrame, TouchInputHandler::SYSTEM_ORDER, [this](float) { Step(); });
    }

    void Step() {
        TouchInputHandler* h = instance.Get();
        if (!h || !h->IsInputActive || !h->IsActiveAndEnabled() || h->IsDestroyPending()) return;
        if (TouchManager* m = TouchInputHandler::TOUCH_MANAGER()) m->UpdateTouch();
    }
};

TouchInputState& State() {
    return ih::Engine::Current().GetService<TouchInputState>();
}

}  // namespace

TouchInputHandler* TouchInputHandler::INSTANCE() {
    auto* s = ih::Engine::FindCurrentService<TouchInputState>();
    return s ? s->instance.Get() : nullptr;
}

TouchManager* TouchInputHandler::TOUCH_MANAGER() {
    if (!ih::Engine::TryCurrent()) return nullptr;
    TouchInputState& s = State();
    // Once made, the manager is kept: a handler that registers later does not bring in its own
    // Settings.
    if (s.manager) return s.manager.get();
    TouchInputHandler* h = s.instance.Get();
    if (!h) {
        ih::Log::Error("The touch manager needs a TouchInputHandler in the scene");
        return nullptr;
    }
    TouchManagerSettings* settings = h->Settings;
    if (!settings) {
        ih::Log::Warning("TouchInputHandler on " + h->Name() +
                         " has no Settings: the touch manager uses the defaults");
        // Owned by the state because the manager is given a raw pointer, which has to stay valid
        // after this call.
        s.defaultSettings = std::make_unique<TouchManagerSettings>();
        settings = s.defaultSettings.get();
    }
    s.manager = std::make_unique<TouchManager>(settings);
    return s.manager.get();
}

bool& TouchInputHandler::USE_CURSOR_MODE() {
    return State().useCursorMode;
}

// Does nothing unless cursor mode has been switched on through USE_CURSOR_MODE. NAV3D locks the
// cursor; another mode unlocks it.
void TouchInputHandler::SetCursorMode(CursorMode mode) {
    if (!USE_CURSOR_MODE()) return;
    ih::Input::SetCursorLocked(mode == CursorMode::NAV3D);
}

void TouchInputHandler::Awake() {
    TouchInputState& s = State();
    TouchInputHandler* other = s.instance.Get();
    // The newest handler wins, and the older one's whole object is destroyed, not just the
    // component.
    if (other && other != this) ih::Destroy(&other->Owner());
    s.instance = this;
    if (autoEnabledOnStart) {
        StopRoutine(_delayedActivation);
        IsInputActive = true;
    }
}

void TouchInputHandler::OnDestroy() {
    auto* s = ih::Engine::FindCurrentService<TouchInputState>();
    // A replaced handler may be destroyed after its successor has registered, so it clears the
    // entry only while the entry is still its own.
    if (s && s->instance.Get() == this) s->instance.Reset();
}

void TouchInputHandler::SetActive(bool value) {
    StopRoutine(_delayedActivation);
    _delayedActivation = {};
    IsInputActive = value;
}

void TouchInputHandler::SetActiveWithDelay(bool value, float delay) {
    // A newer request replaces one still waiting: after (true, 5) and at once (false, 1), only the
    // second takes effect.
    StopRoutine(_delayedActivation);
    _delayedActivation =
        StartRoutine(DelayedActivation(ih::Ref<TouchInputHandler>(this), value, delay));
}

ih::Routine TouchInputHandler::DelayedActivation(ih::Ref<TouchInputHandler> self, bool value,
                                                 float delay) {
    co_await ih::WaitSeconds(delay);
    if (!self) co_return;
    self->_delayedActivation = {};  // finished: SetActive has nothing to stop
    self->SetActive(value);
}

// --- BaseTouchInput --------------------------------------------------------------------

void BaseTouchInput::OnEnable() {
    // Needs an existing manager or a registered handler at this point; otherwise nothing is
    // subscribed until the component is enabled again.
    TouchManager* m = TouchInputHandler::TOUCH_MANAGER();
    if (!m) return;
    _down = m->OnTouchDown.Subscribe([this](const FingerTouch& f) { OnDown(f); });
    _up = m->OnTouchUp.Subscribe([this](const FingerTouch& f) { OnUp(f); });
    _tap = m->OnTap.Subscribe([this](const FingerTouch& f) { OnTap(f); });
    _held = m->OnTouchHeld.Subscribe([this](const FingerTouch& f) { OnHeld(f); });
    _swipe = m->onSwipe.Subscribe([this](const SwipeInfo& s) { OnSwipe(s); });
}

void BaseTouchInput::OnDisable() {
    // The callbacks capture `this`, so they are dropped here; a disabled component hears nothing,
    // and enabling it again starts from fresh subscriptions.
    _down.Unsubscribe();
    _up.Unsubscribe();
    _tap.Unsubscribe();
    _held.Unsubscribe();
    _swipe.Unsubscribe();
}

}  // namespace PallimorTools::TouchInput
