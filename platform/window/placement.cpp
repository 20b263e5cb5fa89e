// The window itself: its opening size and place, its icon, fitting it on the screen with the
// window manager's frame, and fullscreen.
#include <algorithm>

#include "platform/window/geometry.h"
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

// The window at its opening size on the screen under the pointer, centred in its usable area.
bool WindowBackend::Impl::create_window() {
  const int screen = screen_under_pointer();
  SDL_Rect usable{0, 0, kWidth, kHeight};
  SDL_GetDisplayUsableBounds(screen, &usable);
  const Area size = opening_size(options.scale, usable.w, usable.h);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window = SDL_CreateWindow("flagshow", usable.x + (usable.w - size.w) / 2,
                            usable.y + (usable.h - size.h) / 2, size.w, size.h, flags);
  if (!window) return false;
  SDL_SetWindowMinimumSize(window, kWidth / 4, kHeight / 4);
  set_icon();
  return true;
}

// Once shown, the window manager's frame is known: shrinks the window, if need be, and moves it
// so that it lies wholly in the usable area with its frame.
void WindowBackend::Impl::fit_on_screen() {
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) return;
  // Without a window manager there is no frame, and the opening size already fits.
  if (!x11::window_manager(window)) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  const auto limit = Clock::now() + 500ms;
  for (;;) {
    SDL_PumpEvents();
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return;
    if (top || left || bottom || right) break;
    if (Clock::now() > limit) return;  // a frameless window
    SDL_Delay(5);
  }
  const int screen = std::max(0, SDL_GetWindowDisplayIndex(window));
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(screen, &usable) != 0) return;
  const int room_w = usable.w - left - right, room_h = usable.h - top - bottom;
  int w = 0, h = 0, x = 0, y = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GetWindowPosition(window, &x, &y);
  if (w > room_w || h > room_h) {
    const Area size = opening_size(options.scale, room_w, room_h);
    w = size.w;
    h = size.h;
    SDL_SetWindowSize(window, w, h);
    x = usable.x + left + (room_w - w) / 2;
    y = usable.y + top + (room_h - h) / 2;
  }
  const int nx = std::clamp(x, usable.x + left, std::max(usable.x + left, usable.x + usable.w - right - w));
  const int ny = std::clamp(y, usable.y + top, std::max(usable.y + top, usable.y + usable.h - bottom - h));
  if (nx != x || ny != y) SDL_SetWindowPosition(window, nx, ny);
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

// Desktop fullscreen at the screen's size; leaving it gives back the window as it was.
void WindowBackend::Impl::toggle_fullscreen() {
  const bool on = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (on) fit_on_screen();  // the window may have opened fullscreen, before its frame was known
}

}  // namespace flagshow
