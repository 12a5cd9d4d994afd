// Input scripts: timed touches for headless runs, bots and tests (--input FILE).
//
// A JSON array of events, times `t` in game seconds from the start of play, in
// non-decreasing order, applied in order:
//   {"t": 1.0, "finger": 0, "phase": "began", "x": 540, "y": 600}
//       phases began, moved, stationary, ended, cancelled; x and y are needed for began
//       and moved; "finger" defaults to 0
//   {"t": 1.0, "tap": [540, 600]}                 down, up two frames later
//   {"t": 2.0, "drag": {"from": [540, 600], "to": [540, 900], "duration": 1.5}}
//                                                 down, moved every frame until `to` is
//                                                 reached after `duration`, up the frame after
//   {"t": 3.0, "stick": [0.0, 1.0], "duration": 2.0}
//                                                 down in the middle of the lower third of
//                                                 the screen, moved the next frame to hold
//                                                 the joystick at that vector, up after
//                                                 `duration`
// Shorthands take an optional "finger" too. An event is applied on the first frame whose
// game time reaches its `t`. Unknown keys are errors, so a misspelt key is caught.
// docs/INPUT.md is the format's guide for script writers.
#pragma once

#include "platform/core/Math.hpp"
#include "platform/input/Input.hpp"
#include "platform/json/Json.hpp"

#include <string>
#include <vector>

namespace ih {

struct InputScriptEvent {
    enum class Kind { Phase, Tap, Drag, Stick };
    Kind kind = Kind::Phase;
    double t = 0;
    int finger = 0;
    TouchPhase phase = TouchPhase::Began;  // Phase
    bool hasPosition = false;              // Phase
    Vec2 position{0.0f};                   // Phase, Tap
    Vec2 from{0.0f}, to{0.0f};             // Drag
    Vec2 stick{0.0f};                      // Stick
    double duration = 0;                   // Drag, Stick
};

class InputScript {
public:
    // `source` names the file in errors. On failure: false and one line naming the source,
    // the JSON path and what was expected.
    static bool Parse(const Json& json, const std::string& source, InputScript& out,
                      std::string& error);
    static bool Load(const std::string& path, InputScript& out, std::string& error);

    const std::vector<InputScriptEvent>& Events() const { return _events; }
    bool Empty() const { return _events.empty(); }

private:
    static bool ParseEvents(const Json& json, const std::string& source, InputScript& out,
                            std::string& error);
    std::vector<InputScriptEvent> _events;
};

}  // namespace ih
