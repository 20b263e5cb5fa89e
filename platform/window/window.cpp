// SPDX-License-Identifier: GPL-2.0-or-later
// The window backend: its start-up on the display thread, the show's side of the frame hand-off,
// the pauses and keys, and its end.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/held_stderr.h"
#include "platform/signals.h"
#include "platform/window/impl.h"
#include "platform/window/x11.h"

namespace flagshow {

namespace {

using namespace std::chrono_literals;

// Points SDL at the desktops this session has: X11 when DISPLAY is set, Wayland when
// WAYLAND_DISPLAY is. With neither there is no one to show a window to (SDL would otherwise settle
// for an invisible off-screen one). An SDL_VIDEODRIVER in the environment still decides.
bool choose_video_driver() {
  if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); chosen && *chosen) return true;
  auto set = [](const char* name) { return name && *name; };
  std::string drivers;
  if (set(std::getenv("DISPLAY"))) drivers = "x11";
  if (set(std::getenv("WAYLAND_DISPLAY"))) drivers += drivers.empty() ? "wayland" : ",wayland";
  if (drivers.empty()) return false;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  return true;
}

// How long an X server may take to answer a connection request before it counts as none.
constexpr std::chrono::milliseconds kProbeTime = 5s;

// The display named by the environment, for messages.
std::string display_name() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "";
}

// SDL's drivers that open a "window" nobody can see: for this program, no display at all.
bool shows_nothing(const char* driver) {
  for (const char* name : {"dummy", "evdev", "offscreen"})
    if (driver && std::strcmp(driver, name) == 0) return true;
  return false;
}

// The refresh period of the screen the window is on: SDL's mode refresh rate, 60 Hz when it is
// not known.
std::chrono::nanoseconds display_period(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int screen = SDL_GetWindowDisplayIndex(window);
  const int hz = screen >= 0 && SDL_GetCurrentDisplayMode(screen, &mode) == 0 && mode.refresh_rate > 0
                     ? mode.refresh_rate
                     : 60;
  return std::chrono::nanoseconds{1'000'000'000} / std::clamp(hz, 24, 500);
}

}  // namespace

void WindowBackend::Impl::run() {
  const bool ok = create();
  if (!ok && failure.empty()) failure = SDL_GetError();
  // Refused: open() gave up waiting and the program is ending without the window.
  if (!started.give(ok ? StartAnswer::State::Opened : StartAnswer::State::Failed)) return;
  if (ok) {
    loop();
    destroy();
  }
}

bool WindowBackend::Impl::create() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (!choose_video_driver()) {
    failure = "no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  // Held until the window is there. A silent server is no display whatever else there is; the
  // other problems only where X11 is the one driver SDL will try (with Wayland too, SDL tries it).
  const char* drivers = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool x11_only = drivers && std::strcmp(drivers, "x11") == 0;
  const x11::ServerCheck check(kProbeTime);
  if (check.silent() || (x11_only && !check.problem().empty())) {
    failure = check.problem();
    return false;
  }
  x11::quiet_errors();
  x11::share_connection();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const std::string name = display_name();
    // The X server's own refusal, where it gave one, says more than SDL's "not available".
    failure = !check.problem().empty() ? check.problem()
                                       : (name.empty() ? "" : "display " + name + ": ") + SDL_GetError();
    return false;
  }
  if (const char* driver = SDL_GetCurrentVideoDriver(); shows_nothing(driver)) {
    failure = std::string("the video driver '") + driver + "' shows nothing";
    SDL_Quit();
    return false;
  }
  x11::end_on_display_loss();
  wake_event = SDL_RegisterEvents(1);
  if (wake_event == static_cast<Uint32>(-1)) {
    failure = "SDL has no event type left";
    destroy();
    return false;
  }

  if (!create_window() || !make_renderer()) {
    failure = SDL_GetError();
    destroy();
    return false;
  }
  // Destroyed by another client: as if closed.
  x11::watch_destruction(window, [] { end_closed(); });
  x11::watch_screen(
      window, [](void* impl) { static_cast<Impl*>(impl)->screen_resized = true; }, this);
  x_fd = x11::connection(window);
  if (x_fd >= 0) wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  changes.track(frames.front());
  upload(frames.front());  // black until the show's first frame
  // Shown only now: creating a renderer may replace the window underneath.
  SDL_ShowWindow(window);
  fit_on_screen();
  draw();
  refresh_period = display_period(window);
  return true;
}

// Copies what changed of the picture for the display thread and wakes it; a picture unchanged
// since the last one wakes nobody. Where the display thread put the last frame into our own
// image and is asleep, the show's thread puts this one there itself: one wake-up a refresh, the
// show's own, instead of two. It never waits for the display: with that thread busy, or a
// connection that takes no more (a server that stopped reading), that thread is woken instead.
void WindowBackend::Impl::publish(const Surface& s) {
  if (!frames.publish(s)) return;
  std::unique_lock lock(present_mu, std::try_to_lock);
  pollfd out{x_fd, POLLOUT, 0};
  if (lock.owns_lock() && direct && poll(&out, 1, 0) == 1 && (out.revents & POLLOUT)) {
    if (frames.take()) {
      changes.track(frames.front());
      if (!changes.none()) put_own(frames.front());
    }
    // The display thread still looks at SDL's events now and then while the picture moves.
    if (Clock::now() >= next_pump) wake_display();
    return;
  }
  if (lock.owns_lock()) lock.unlock();
  wake_display();
}

// Wakes the display thread: through the eventfd on X11, else with an event in SDL's queue.
void WindowBackend::Impl::nudge() {
  if (wake_fd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd, &one, sizeof one);  // never full: one at a time
    return;
  }
  SDL_Event ev{};
  ev.type = wake_event;
  SDL_PushEvent(&ev);
}

void WindowBackend::Impl::destroy() {
  shared.release();
  if (scaled) SDL_DestroyTexture(scaled);
  scaled = nullptr;
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  SDL_Quit();
}

WindowBackend::WindowBackend(WindowOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

WindowBackend::~WindowBackend() {
  finish();
  // A display thread that was left waiting on its display may still use its state: kept.
  if (impl_->started.abandoned()) static_cast<void>(impl_.release());
}

namespace {

// How long start-up waits for the display thread's answer (a display that stops answering while
// SDL opens the window), and the end for the display thread to close it.
constexpr auto kAnswerTime = 10s;
constexpr auto kCloseTime = 2s;

// The reason line, and after it what the libraries wrote while the window was starting.
void say_no_window(const std::string& reason) {
  release_stderr(("flagshow: cannot open a window: " + reason + "\n").c_str());
}

}  // namespace

bool WindowBackend::open() {
  Impl& m = *impl_;
  if (m.display.running()) return true;  // already open
  static std::once_flag prepared;
  std::call_once(prepared, end_on_signals_in_a_thread);

  if (!m.started.begin()) return false;
  m.failure.clear();
  // What the libraries print while the window starts waits for our own word on how it went.
  hold_stderr();
  m.display.start([&m] { m.run(); });

  const StartAnswer::State answer = m.started.wait(kAnswerTime);
  if (answer == StartAnswer::State::Abandoned) {
    // A display that accepts the connection and never answers counts as none.
    m.display.abandon();
    say_no_window("the display " + display_name() + " did not answer within " +
                  std::to_string(std::chrono::seconds(kAnswerTime).count()) + " seconds");
    return false;
  }
  if (answer == StartAnswer::State::Opened) {
    release_stderr();
    m.pacer.set_period(m.refresh_period);
    return true;
  }
  m.display.join();  // the display thread returns by itself
  say_no_window(m.failure);
  return false;
}

Pacer& WindowBackend::pacer() {
  return impl_->pacer;
}

void WindowBackend::finish() {
  Impl& m = *impl_;
  if (!m.display.running()) return;
  m.pacer.finish();  // the show's last pause, whole on the screen
  // A display that stopped answering (a frozen server) ends the program here, status 0.
  m.display.finish(kCloseTime);
}

}  // namespace flagshow
