// SPDX-License-Identifier: GPL-2.0-or-later
// The display thread's loop: SDL's events (closing, key presses, typed text, window changes) and
// presenting each frame the show publishes.
#include <unistd.h>

#include <cstdio>

#include "platform/window/impl.h"

namespace flagshow {

using namespace std::chrono_literals;

// Sleeps on SDL's events: the show's thread sends one (wake_event) when it has published a frame
// for a refresh, so nothing runs while the picture is still.
void WindowBackend::Impl::loop() {
  bool dirty = false;
  while (!stop.load()) {
    SDL_Event ev;
    bool fresh = false;
    // A fullscreen change still wanted wakes the loop when it may be made.
    const auto pending = follow_fullscreen();
    if (pending.count() ? SDL_WaitEventTimeout(&ev, static_cast<int>(pending.count())) : SDL_WaitEvent(&ev)) {
      do {
        if (ev.type == wake_event) {
          wake_sent.store(false);
          fresh = true;
        } else {
          handle(ev, dirty);
        }
      } while (SDL_PollEvent(&ev));
    }
    bool changed = false;
    if (fresh && frames.take()) {
      changes.track(frames.front());
      changed = !changes.none();
    }
    // Changes alone go straight to the window where they can; anything else is drawn whole.
    if (changed && !dirty && put_changes(frames.front())) continue;
    if (changed || (dirty && texture_stale)) upload(frames.front());
    if (changed || dirty) draw();
    dirty = false;
  }
}

void WindowBackend::Impl::handle(const SDL_Event& ev, bool& dirty) {
  switch (ev.type) {
    case SDL_QUIT:
      end_closed();
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) end_closed();
      // The window manager has answered a fullscreen change: the next may follow.
      if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) change_until = {};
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
  if (codes.size() == 1) show_side.press(codes[0]);
  if (codes.size() == 2) show_side.press(codes[0], codes[1]);
}

void WindowBackend::Impl::type(const char* text) {
  codes.clear();
  key_codes.text(text, codes);
  for (int c : codes) show_side.press(c);
}

// The window was closed: the program ends here with status 0, wherever the show is. Nothing is
// torn down; ending the process closes the display connection, and with it the server removes
// the window at once.
void WindowBackend::Impl::end_closed() {
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace flagshow
