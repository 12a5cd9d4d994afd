// Screenshots asked for during a frame: the picture is taken at the end of that frame,
// after it was drawn, and the file is complete before the callback hears of it.
#pragma once

#include <functional>
#include <string>

namespace ih {

class Engine;

namespace Screenshots {

// `done(ok, error)` runs at the end of the current frame, once: ok with the PNG written at
// `path`, or false and why ("no window" in headless runs and without a running program).
using Done = std::function<void(bool ok, const std::string& error)>;
void Request(std::string path, Done done);

// How the running program takes a picture; without one every request fails with "no
// window". Set by the program for its engine.
using Capturer = std::function<bool(const std::string& path, std::string& error)>;
void SetCapturer(Engine& engine, Capturer capturer);

}  // namespace Screenshots
}  // namespace ih
