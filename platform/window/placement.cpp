// SPDX-License-Identifier: GPL-2.0-or-later
// The window itself: its opening size and place, its icon, fitting it on the screen with the
// window manager's frame, fullscreen, following the screen's size, and the pointer over it.
#include <algorithm>

#include "platform/geometry.h"
#include "platform/window/impl.h"
#include "platform/window/x11.h"

namespace flagshow {

using namespace std::chrono_literals;

namespace {

// The screen the window opens on: the one under the pointer, as desktops place new windows.
int screen_under_pointer() {
  int px = 0, py = 0;
  SDL_GetGlobalMouseState(&px, &py);
  const SDL_Point at{px, py};
  for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
    SDL_Rect r{};
    if (SDL_GetDisplayBounds(d, &r) == 0 && SDL_PointInRect(&at, &r)) return d;
  }
  return 0;
}

}  // namespace

// The window at its opening size on the screen under the pointer, centred in its usable area;
// or fullscreen, which on a screen no window manager runs is the window placed over the whole
// screen by the program itself.
bool WindowBackend::Impl::create_window() {
  const int screen = screen_under_pointer();
  SDL_Rect usable{0, 0, kWidth, kHeight};
  SDL_GetDisplayUsableBounds(screen, &usable);
  const Area size = opening_size(options.scale, usable.w, usable.h);
  Area at{usable.x + (usable.w - size.w) / 2, usable.y + (usable.h - size.h) / 2, size.w, size.h};
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  unmanaged = x11::unmanaged_screen();
  wanted_fullscreen = options.fullscreen;
  if (options.fullscreen && unmanaged) {
    SDL_Rect whole{};
    if (SDL_GetDisplayBounds(screen, &whole) == 0) at = {whole.x, whole.y, whole.w, whole.h};
    own_fullscreen = true;
  } else if (options.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  window = SDL_CreateWindow("flagshow", at.x, at.y, at.w, at.h, flags);
  if (!window) return false;
  SDL_SetWindowMinimumSize(window, kWidth / 4, kHeight / 4);
  set_icon();
  return true;
}

// Once shown, the window manager's frame is known: when the window does not lie wholly in the
// usable area with it, shrinks it if need be and centres it there.
void WindowBackend::Impl::fit_on_screen() {
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) return;
  // Without a window manager there is no frame, and the opening size already fits.
  if (!x11::window_manager(window)) return;
  Borders frame;
  const auto limit = Clock::now() + 500ms;
  for (;;) {
    SDL_PumpEvents();
    if (SDL_GetWindowBordersSize(window, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) return;
    if (frame.top || frame.left || frame.bottom || frame.right) break;
    if (Clock::now() > limit) return;  // a frameless window
    SDL_Delay(5);
  }
  const int screen = std::max(0, SDL_GetWindowDisplayIndex(window));
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(screen, &usable) != 0) return;
  Area now;
  SDL_GetWindowSize(window, &now.w, &now.h);
  SDL_GetWindowPosition(window, &now.x, &now.y);
  const Area fit = fit_window(now, frame, {usable.x, usable.y, usable.w, usable.h}, options.scale);
  if (fit.w != now.w || fit.h != now.h) SDL_SetWindowSize(window, fit.w, fit.h);
  if (fit.x != now.x || fit.y != now.y) SDL_SetWindowPosition(window, fit.x, fit.y);
}

void WindowBackend::Impl::set_icon() {
  const int n = options.icon_size;
  if (n <= 0 || options.icon_rgba.size() != static_cast<std::size_t>(n) * n * 4) return;
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(options.icon_rgba.data(), n, n, 32, n * 4, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

bool WindowBackend::Impl::fullscreen() const {
  return unmanaged ? own_fullscreen : (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// F11 or Alt+Enter: flips the state asked for. The window follows it in follow_fullscreen().
void WindowBackend::Impl::toggle_fullscreen() {
  wanted_fullscreen = !wanted_fullscreen;
}

// Brings the window to the fullscreen state asked for last, one change at a time: the next
// waits until the window has been resized by the last (or kChangeTime has passed), so a flood
// of presses costs one change per answer of the window manager instead of one per press. The
// time until another change may be made, when one is still wanted; zero otherwise.
std::chrono::milliseconds WindowBackend::Impl::follow_fullscreen() {
  using std::chrono::milliseconds;
  if (wanted_fullscreen == fullscreen()) return milliseconds{0};
  const auto now = Clock::now();
  if (now < change_until)
    return std::max(milliseconds{1}, std::chrono::ceil<milliseconds>(change_until - now));
  set_fullscreen(wanted_fullscreen);
  change_until = Clock::now() + kChangeTime;
  return milliseconds{0};
}

// Desktop fullscreen at the screen's size; leaving it gives back the window as it was. With no
// window manager to ask, the window itself is moved over the whole screen and back: the screen
// as the server has it now (SDL keeps the size it first saw), where nobody's panels take any of it.
void WindowBackend::Impl::set_fullscreen(bool on) {
  if (unmanaged) {
    const int screen = std::max(0, SDL_GetWindowDisplayIndex(window));
    const Area now = x11::screen_bounds(window);
    SDL_Rect r{now.x, now.y, now.w, now.h};
    if (now.w <= 0 && SDL_GetDisplayBounds(screen, &r) != 0) return;
    if (!on) {
      const Area size = opening_size(options.scale, r.w, r.h);
      r = {r.x + (r.w - size.w) / 2, r.y + (r.h - size.h) / 2, size.w, size.h};
    }
    SDL_SetWindowSize(window, r.w, r.h);
    SDL_SetWindowPosition(window, r.x, r.y);
    own_fullscreen = on;
    return;
  }
  SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (!on) fit_on_screen();  // the window may have opened fullscreen, before its frame was known
}

// The pointer moved over the window, or a button or the wheel was used: shown, and hidden again
// once it has been still for a moment.
void WindowBackend::Impl::pointer_moved() {
  pointer_until = Clock::now() + kPointerStill;
  if (!pointer_hidden) return;
  SDL_ShowCursor(SDL_ENABLE);
  pointer_hidden = false;
}

// Hides the pointer once it has been still long enough. The time until then, while it shows;
// zero once hidden.
std::chrono::milliseconds WindowBackend::Impl::follow_pointer() {
  if (pointer_hidden) return std::chrono::milliseconds{0};
  const auto now = Clock::now();
  if (pointer_until == Clock::time_point{}) pointer_until = now + kPointerStill;  // the window is new
  if (now < pointer_until)
    return std::max(1ms, std::chrono::ceil<std::chrono::milliseconds>(pointer_until - now));
  SDL_ShowCursor(SDL_DISABLE);
  pointer_hidden = true;
  return std::chrono::milliseconds{0};
}

// The screen changed size: with no window manager, fullscreen of our own covers it as it is now,
// and a window takes its opening size and place on it (a window manager places its own).
void WindowBackend::Impl::follow_screen() {
  if (!screen_resized) return;
  screen_resized = false;
  if (unmanaged) set_fullscreen(own_fullscreen);
}

}  // namespace flagshow
