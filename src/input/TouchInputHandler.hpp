// The scene's touch input switch: while input is active, it drives the one shared
// TouchManager every frame (in BeginFrame, after the platform has gathered the touches,
// so every component's Update sees this frame's finger events).
#pragma once

#include "input/TouchManager.hpp"
#include "platform/scene/Component.hpp"

namespace PallimorTools::TouchInput {

enum class CursorMode { NAV3D = 0, MENU = 1 };

class TouchInputHandler : public ih::Component {
    IH_CLASS(TouchInputHandler, ih::Component)

public:
    // BeginFrame order of the touch processing (the platform gathers at ih::Input::SYSTEM_ORDER).
    static constexpr int SYSTEM_ORDER = 0;

    bool IsInputActive = false;
    TouchManagerSettings* Settings = nullptr;
    bool autoEnabledOnStart = false;

    // The live handler (the newest one wins), or nullptr.
    static TouchInputHandler* INSTANCE();
    // The shared manager, made on first access from the live handler's Settings and kept for
    // the rest of the run; nullptr (and an error) while no handler exists.
    static TouchManager* TOUCH_MANAGER();
    // Whether SetCursorMode locks the cursor (class-wide, false by default).
    static bool& USE_CURSOR_MODE();
    static void SetCursorMode(CursorMode mode);

    // Stops a pending delayed activation, then sets IsInputActive.
    void SetActive(bool value);
    // Sets IsInputActive to `value` after `delay` game seconds (replacing a pending one).
    void SetActiveWithDelay(bool value, float delay);

    void Awake() override;
    void OnDestroy() override;

private:
    static ih::Routine DelayedActivation(ih::Ref<TouchInputHandler> self, bool value, float delay);
    ih::RoutineHandle _delayedActivation;
};

// Base of components that react to the manager's finger events while enabled.
class BaseTouchInput : public ih::Component {
    IH_ABSTRACT_CLASS(BaseTouchInput, ih::Component)

public:
    virtual void OnDown(const FingerTouch& finger) = 0;
    virtual void OnHeld(const FingerTouch& finger) = 0;
    virtual void OnUp(const FingerTouch& finger) = 0;
    virtual void OnTap(const FingerTouch& finger) = 0;
    virtual void OnSwipe(const SwipeInfo& swipe) = 0;

    void OnEnable() override;
    void OnDisable() override;

protected:
    BaseTouchInput() = default;

private:
    ih::Subscription _down, _up, _tap, _held, _swipe;
};

}  // namespace PallimorTools::TouchInput

IH_ENUM(PallimorTools::TouchInput::CursorMode, NAV3D, MENU)
