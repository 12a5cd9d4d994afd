// Platform-internal: SDL events for the platform modules that read them (input, UI,
// window). Never include outside src/platform.
#pragma once

#include "platform/event/Event.hpp"

#include <SDL.h>

namespace ih {
class Engine;
}

namespace ih::sdl {

// Every SDL event the window backend pumps, before it handles window events itself.
Event<const SDL_Event&>& Events();
// The window, or nullptr when headless.
SDL_Window* Window();
void SetWindow(SDL_Window* window);
// Drawable size in pixels.
void DrawableSize(int& width, int& height);
// What the application does with an SDL event besides input: focus and pause, Escape
// (back), F11 (fullscreen). The window backend and App::InjectWindowEvent call it.
void HandleAppEvent(const SDL_Event& e, Engine& engine);

}  // namespace ih::sdl
