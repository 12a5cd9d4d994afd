// Polling input: per-frame flags and positions of the first touch, refreshed by Tick()
// (UAHand calls it every frame), with taps, releases and swipes as events. The values are
// class-wide and fresh for every run.
#pragma once

#include "input/TouchManager.hpp"
#include "platform/event/Event.hpp"
#include "platform/scene/Engine.hpp"

namespace PallimorTools::MobileInputs {

// A swipe of the first touch, measured as the touch manager's.
struct Swipe : TouchInput::SwipeRecord {};

class MobileInputs final : public ih::EngineService {
public:
    // This run's values.
    static MobileInputs& Current();

    bool log = false;  // log taps and swipes
    float swipeMaxDuration = 1.0f;
    float swipeMinLength = 500.0f;
    Swipe swipe;
    ih::Event<const Swipe&> onSwipe, onNextSwipe;
    ih::Event<ih::Vec2> onTap, onNextTap;  // finger down
    ih::Event<ih::Vec2> onUp, onNextUp;
    ih::Vec2 position{0.0f};   // this frame; (0, 0) without a touch
    ih::Vec2 direction{0.0f};  // movement limited to length 1
    ih::Vec2 movement{0.0f};   // since the previous finger position
    ih::Vec2 downPosition{0.0f};
    bool down = false, hold = false, up = false;
    ih::Vec2 pFingerPosition{0.0f};
    float swipeTimer = 0;

    static void Tick();
    static void Down(ih::Vec2 position);
    static void Up(ih::Vec2 position);
    // position − pFingerPosition; then pFingerPosition follows the first touch (kept without one).
    static ih::Vec2 GetMovement(ih::Vec2 position);
    static ih::Vec2 GetCurrentMovement();
};

}  // namespace PallimorTools::MobileInputs
