/*
 * Turns the first touch into per-frame flags, positions and events. Tick clears the last frame's
 * values, passes the start or end of a touch to Down or Up, derives the movement from the new
 * position, and then ages the running swipe. Down starts a swipe and its timer; Up ends it and
 * reports it if it was long enough.
 */
#include "input/MobileInputs.hpp"

#include "platform/input/Input.hpp"
#include "platform/log/Log.hpp"
#include "platform/scene/Time.hpp"

#include <cstdio>

namespace PallimorTools::MobileInputs {
namespace {
std::string Text(ih::Vec2 v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", double(v.x), double(v.y));
    return buf;
}
}  // namespace

MobileInputs& MobileInputs::Current() {
    return ih::Engine::Current().GetService<MobileInputs>();
}

void MobileInputs::Tick() {
    MobileInputs& m = Current();
    // Cleared before the touch is handled, since Down and Up set the flags again; `down` and `up`
    // thus last for one Tick.
    m.down = m.hold = m.up = false;
    m.movement = m.direction = m.position = ih::Vec2(0.0f);

    const auto& touches = ih::Input::Touches();
    if (!touches.empty()) {
        const ih::Touch& t = touches.front();
        if (t.phase == ih::TouchPhase::Ended) {
            Up(t.position);
        } else if (t.phase == ih::TouchPhase::Began) {
            Down(t.position);
            m.hold = true;
        } else {
            m.hold = true;
        }
        m.position = t.position;
    }

    m.movement = GetMovement(m.position);
    const float len = glm::length(m.movement);
    // (3, 4) has length 5 and becomes (0.6, 0.8); movement of length 1 or less is kept, which also
    // avoids dividing by zero.
    m.direction = len > 1.0f ? m.movement / len : m.movement;

    // The swipe is cancelled once the time set by Down is used up; Up tests the cancelled flag
    // before it reports a swipe.
    if (m.swipe.started) {
        if (m.swipeTimer > 0) {
            m.swipeTimer -= ih::Time::DeltaTime();
        } else {
            m.swipe.Cancel();
            if (m.log) ih::Log::Info("Swipe took too long, cancelled.");
        }
    }
}

void MobileInputs::Down(ih::Vec2 p) {
    MobileInputs& m = Current();
    m.downPosition = p;
    m.down = true;
    m.up = false;
    m.swipe.Start(p);
    m.swipeTimer = m.swipeMaxDuration;
    m.onTap.Invoke(p);
    m.onNextTap.InvokeOnce(p);
    if (m.log) ih::Log::Info("Tap detected! Position " + Text(p));
}

void MobileInputs::Up(ih::Vec2 p) {
    MobileInputs& m = Current();
    m.down = false;
    m.up = true;
    m.downPosition = ih::Vec2(0.0f);
    m.swipe.End(p);
    if (!m.swipe.cancelled && m.swipe.length >= m.swipeMinLength) {
        m.onSwipe.Invoke(m.swipe);
        m.onNextSwipe.InvokeOnce(m.swipe);
        if (m.log)
            ih::Log::Info("Swipe detected! Direction " +
                          std::string(ih::EnumName(m.swipe.direction)));
    }
    m.onUp.Invoke(p);
    m.onNextUp.InvokeOnce(p);
}

ih::Vec2 MobileInputs::GetMovement(ih::Vec2 p) {
    MobileInputs& m = Current();
    // Taken before pFingerPosition moves on; in the other order Tick would get zero for a touching
    // finger.
    const ih::Vec2 result = p - m.pFingerPosition;
    const auto& touches = ih::Input::Touches();
    if (!touches.empty()) m.pFingerPosition = touches.front().position;
    return result;
}

ih::Vec2 MobileInputs::GetCurrentMovement() {
    MobileInputs& m = Current();
    return m.position - m.pFingerPosition;
}

}  // namespace PallimorTools::MobileInputs
