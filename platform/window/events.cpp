// The display thread's loop: SDL's events (closing, key presses, typed text, window changes) and
// presenting the newest frame once per refresh.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/window/impl.h"

namespace flagshow {

using namespace std::chrono_literals;

void WindowBackend::Impl::loop() {
  SDL_DisplayMode mode{};
  const int screen = SDL_GetWindowDisplayIndex(window);
  const int hz = screen >= 0 && SDL_GetCurrentDisplayMode(screen, &mode) == 0 && mode.refresh_rate > 0
                     ? mode.refresh_rate
                     : 60;
  const auto period = std::chrono::duration_cast<Clock::duration>(1s) / std::clamp(hz, 30, 240);

  present_period.store(std::chrono::nanoseconds(period).count());
  auto next = Clock::now();
  bool dirty = false;
  while (!stop.load()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
    SDL_Event ev;
    if (SDL_WaitEventTimeout(&ev, static_cast<int>(std::max(left.count(), 0L)))) {
      do handle(ev, dirty);
      while (SDL_PollEvent(&ev));
    }

    const auto now = Clock::now();
    if (now < next) continue;
    next = now + period;
    next_present.store(std::chrono::nanoseconds(next.time_since_epoch()).count());
    // A still frame costs nothing: the show publishes the same picture at every blocking call.
    bool changed = false;
    if (frames.take()) {
      changes.track(frames.front());
      changed = !changes.none();
      if (changed) upload(frames.front());
    }
    if (dirty) {
      draw();
      dirty = false;
    } else if (changed) {
      show_changes();
    }
  }
}

void WindowBackend::Impl::handle(const SDL_Event& ev, bool& dirty) {
  switch (ev.type) {
    case SDL_QUIT:
      end_closed();
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) end_closed();
      dirty = true;  // resized, exposed, restored: draw the frame again
      break;
    case SDL_KEYDOWN:
      press(ev.key);
      break;
    case SDL_TEXTINPUT:
      type(ev.text.text);
      break;
    default:
      break;
  }
}

void WindowBackend::Impl::press(const SDL_KeyboardEvent& key) {
  codes.clear();
  switch (key_codes.press(key.keysym, key.repeat != 0, codes)) {
    case WindowKey::ToggleFullscreen:
      toggle_fullscreen();
      return;
    case WindowKey::Close:
      end_closed();
    case WindowKey::None:
      break;
  }
  if (codes.size() == 1) keys.push(codes[0]);
  if (codes.size() == 2) keys.push(codes[0], codes[1]);
}

void WindowBackend::Impl::type(const char* text) {
  codes.clear();
  key_codes.text(text, codes);
  for (int c : codes) keys.push(c);
}

// The window was closed: the program ends here with status 0, wherever the show is. Nothing is
// torn down; ending the process closes the display connection, and with it the server removes
// the window at once.
void WindowBackend::Impl::end_closed() {
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace flagshow
