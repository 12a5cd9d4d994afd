// Authored behaviour of the touch manager: zone, finger count, taps, drags, swipes, move
// types and two-finger gestures.
#pragma once

#include "platform/assets/Assets.hpp"
#include "platform/input/ScreenRect.hpp"

namespace PallimorTools::TouchInput {

class TouchManagerSettings : public ih::SettingsAsset {
    IH_CLASS(TouchManagerSettings, ih::SettingsAsset)

public:
    bool useRectZone = true;                   // touches must start and stay inside touchRectArea
    bool touchZoneInverse = false;             // touchRectArea is a forbidden zone instead
    ih::ScreenRect touchRectArea{0, 0, 1, 1};  // in fractions of the screen size
    int MaxSimultaneousTouch = 1;              // finger slots; higher finger ids are ignored
    bool overrideDoubleTouchMode = true;  // single-finger processing even with two fingers down
    bool useTwoFingerTouch = false;       // pinch and turn
    bool useMoveType = false;
    float moveTypeSensitivity = 0.5f;  // 0 … 1; higher: a slower flick is enough
    bool useDragRestriction = false;   // split touch-up into after-drag and no-drag
    float dragTreshold = 0.1f;         // fraction of the screen width (x) and height (y)
    float TapTreshold = 0.1f;          // longest hold, in seconds, that still taps
    float swipeMaxDuration = 1.0f;     // seconds after touch-down when a swipe is cancelled
    float swipeMinLength = 500.0f;     // pixels
};

}  // namespace PallimorTools::TouchInput
