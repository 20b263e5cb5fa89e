// SPDX-License-Identifier: GPL-2.0-or-later
// The display thread's loop: SDL's events (closing, key presses, typed text, window changes) and
// presenting each frame the show publishes.
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "platform/window/impl.h"
#include "platform/window/x11.h"

namespace flagshow {

using namespace std::chrono_literals;

// Sleeps until there is something to do: an event, or a frame the show's thread has published for
// a refresh (it wakes this thread once per frame), so nothing runs while the picture is still. On
// X11 the thread sleeps on the display's connection and on an eventfd of the show's, which wakes it
// without a trip through the X server (SDL's own wake-up is a message sent to the window through
// the server); elsewhere on SDL's events, the wake-up one of them (wake_event).
void WindowBackend::Impl::loop() {
  bool dirty = false;
  std::unique_lock lock(present_mu);
  while (!display.stopping()) {
    SDL_Event ev;
    bool fresh = false;
    // A fullscreen change still wanted wakes the loop when it may be made, and so does the
    // moment the pointer is to be hidden.
    auto pending = follow_fullscreen();
    if (const auto pointer = follow_pointer(); pointer.count() && (!pending.count() || pointer < pending))
      pending = pointer;
    lock.unlock();  // asleep, the show's thread may present
    bool events = false, got = false;
    if (wake_fd >= 0)
      events = sleep_on_display(pending);
    else
      got =
          pending.count() ? SDL_WaitEventTimeout(&ev, static_cast<int>(pending.count())) : SDL_WaitEvent(&ev);
    lock.lock();
    if (wake_fd >= 0) {
      // Woken by the show alone, SDL's events are left for later: looking for them reads the
      // connection several times over. They are still looked at now and then, for what SDL does
      // as it pumps them (keeping the screen saver off, say).
      const auto now = Clock::now();
      if (events || now >= next_pump) {
        next_pump = now + kPumpTime;
        while (SDL_PollEvent(&ev)) handle(ev, dirty);
        follow_screen();
      }
      std::uint64_t n = 0;
      if (read(wake_fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
        display.took_wake();
        fresh = true;
      }
    } else if (got) {
      do {
        if (ev.type == wake_event) {
          display.took_wake();
          fresh = true;
        } else {
          handle(ev, dirty);
        }
      } while (SDL_PollEvent(&ev));
    }
    bool changed = false;
    if (dirty) direct = false;  // the window moved or changed: the display thread draws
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

// Waits for the X connection or the show's wake-up, unless events are queued already (read from
// the connection while presenting, or queued by SDL itself), or up to `limit` when it is not zero.
// False when only the show's wake-up came.
bool WindowBackend::Impl::sleep_on_display(std::chrono::milliseconds limit) {
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || x11::events_queued(window)) return true;
  pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int n = poll(fds, 2, limit.count() ? static_cast<int>(limit.count()) : -1);
  return n <= 0 || fds[0].revents != 0 || !(fds[1].revents & POLLIN);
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
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      pointer_moved();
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
