// Platform-internal: SDL events for the platform modules that read them (input, UI,
// window). Never include outside src/platform.
#pragma once

#include "platform/event/Event.hpp"

#include <SDL.h>

namespace ih::sdl {

// Every SDL event the window backend pumps, before it handles window events itself.
Event<const SDL_Event&>& Events();
// The window, or nullptr when headless.
SDL_Window* Window();
void SetWindow(SDL_Window* window);
// Drawable size in pixels.
void DrawableSize(int& width, int& height);

}  // namespace ih::sdl
