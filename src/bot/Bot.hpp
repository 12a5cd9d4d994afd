// The headless player behind --bot. Each frame, before the touches are gathered, it looks
// at the run (the state report and the visible UI), lets its policy choose, and plays the
// choice as injected touches: one finger holds the joystick while it walks (let go to
// stand still), a tap presses a button at its centre or starts the game from the menu.
// It stops the run when its --until rule holds and writes --report at the end.
#pragma once

#include "bot/BotOptions.hpp"
#include "bot/BotPolicy.hpp"
#include "bot/BotReport.hpp"
#include "bot/BotSteering.hpp"
#include "platform/event/Event.hpp"
#include "platform/scene/Engine.hpp"

namespace Bot {

class Runner final : public ih::EngineService {
public:
    // The state is read every this many frames (a player reacts in about 0.05 s too).
    static constexpr int64_t LOOK_EVERY_FRAMES = 3;
    // Finger of the joystick and the taps.
    static constexpr int FINGER = 0;

    Runner();

    // Starts playing in the current engine.
    void Start(BotOptions options);
    bool Started() const { return _started; }
    // The running engine's bot, or none.
    static Runner* Find();

    // The report's JSON now (the runner's part and the record).
    ih::Json ReportJson() const;
    // Whether the --until rule holds.
    bool GoalReached() const;
    // At the end of the run: the last look, the report written; the exit code (0, 1 when
    // the report could not be written, 3 when the rule was not reached).
    int Finish();

    const Report& Record() const { return _report; }
    const Policy& Choices() const { return _policy; }
    const Steering& Steer() const { return _steering; }

    // One frame of play (the BeginFrame system calls it).
    void Frame();
    // Looks at the run: the state report and the visible UI (the buttons only while a
    // stall's canvas is open, unless all are asked for).
    View Look(bool allButtons = false) const;
    // Plays one choice as touches, once per frame, given what was seen with it. While a
    // tap's finger is down (two frames) it only lifts it in time and ignores the choice.
    void Perform(const Action& action, const View& view);
    bool Tapping() const { return _tapFramesLeft > 0; }

private:
    void HoldStick(ih::Vec2 stick);
    void ReleaseStick();
    void StartTap(ih::Vec2 position);

    BotOptions _options;
    bool _started = false;
    bool _finished = false;
    Policy _policy;
    Steering _steering;
    Report _report;
    ih::Subscription _system;
    int64_t _frames = 0;
    // Touches in flight.
    bool _stickDown = false;
    ih::Vec2 _stickCentre{0.0f};
    ih::Vec2 _stickAt{0.0f};
    int _tapFramesLeft = 0;  // > 0: a tap is down, lifted when it reaches 0
    std::optional<ih::Vec2> _pendingTap;
    std::string _lastWhat;
};

}  // namespace Bot
