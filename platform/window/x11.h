// The X11 details the window backend needs beyond what SDL offers.
//
// libX11 is not linked: its functions are looked up in the copy SDL loads itself. Every function
// here does nothing (or answers false) when the window is not on X11.
#pragma once

#include <SDL.h>

namespace flagshow::x11 {

// Before SDL_Init: a failed request (a race over a window being removed, say) is ignored instead
// of Xlib's default of printing several lines and exiting from whichever thread met it.
void quiet_errors();
// After SDL_Init: a lost connection ends the process with one line on stderr and status 1.
void end_on_display_loss();
// Whether the server offers direct rendering (DRI2, DRI3 or NVIDIA's GLX), without which OpenGL
// could only be drawn by the CPU. True when the window is not on X11 (nothing to tell).
bool direct_rendering(SDL_Window* w);
// Asks SDL for the raw X events, so that destroyed() can see them.
void watch_destruction();
// Whether the event says that window w was destroyed (by another client: SDL never reports it).
bool destroyed(const SDL_Event& ev, SDL_Window* w);

}  // namespace flagshow::x11
