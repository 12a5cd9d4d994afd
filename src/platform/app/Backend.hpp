// Window and headless backends behind one interface: the frame loop does not know which
// one it runs on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ih {

class Engine;

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool Headless() const = 0;
    // Platform events of this frame: input, focus, pause, resize, quit.
    virtual void PumpEvents(Engine& engine) = 0;
    virtual void Present() = 0;
    // Seconds since the previous frame (headless: the fixed frame time).
    virtual double FrameSeconds() = 0;
    virtual bool QuitRequested() const = 0;
    // RGBA rows, bottom row first; false when there is nothing to read.
    virtual bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) = 0;
};

std::unique_ptr<Backend> MakeHeadlessBackend(int width, int height);

struct WindowOptions {
    int width = 0;  // 0: the default, fitted to the display (the other side keeps the shape)
    int height = 0;
    bool fixedStep = false;  // every frame 1/60 s of game and real time, no vsync, no cap
    bool fullscreen = false;
};
// Nullptr (and `error`) when no window can be opened.
std::unique_ptr<Backend> MakeWindowBackend(const WindowOptions& options, std::string& error);

}  // namespace ih
