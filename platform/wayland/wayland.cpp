// SPDX-License-Identifier: GPL-2.0-or-later
// The Wayland backend: the show's side of the hand-off, start-up on the display thread, the
// display thread's loop, and the end.
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "platform/held_stderr.h"
#include "platform/signals.h"
#include "platform/wayland/impl.h"
#include "presentation-time-client-protocol.h"

namespace flagshow {

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// How long the compositor may take to answer at start-up before it counts as none (as an X
// server's), how long open() waits for the whole start, and finish() for the window to close.
constexpr auto kProbeTime = 5s;
constexpr auto kAnswerTime = 10s;
constexpr auto kCloseTime = 2s;

bool set(const char* v) {
  return v && *v;
}

std::string display_name() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return set(name) ? name : "wayland-0";
}

int ms_until(Steady::time_point t) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Steady::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

bool wayland_wanted() {
  if (const char* driver = std::getenv("SDL_VIDEODRIVER"); set(driver))
    return std::strcmp(driver, "wayland") == 0;
  return set(std::getenv("WAYLAND_DISPLAY"));
}

// After the sleep, the refresh the compositor last made, as its presentation times put its
// grid: the show's refreshes then fall on the compositor's, and a pause lasts its length there.
PacerWoke WaylandBackend::Impl::ShowSide::sleep_until(Pacer::ns at) {
  const PacerWoke w = SteadyPlatform::sleep_until(at);
  const std::int64_t p = impl.presented_at.load(std::memory_order_relaxed);
  const std::int64_t period = impl.presented_period.load(std::memory_order_relaxed);
  if (p <= 0 || period <= 0) return w;
  const std::int64_t now = w.at.count();
  const std::int64_t since = now >= p ? (now - p) % period : period - (p - now) % period;
  return PacerWoke{Pacer::ns{now - since}, true, Pacer::ns{period}};
}

// Wakes the display thread (DisplayThread sends one wake-up at a time).
void WaylandBackend::Impl::nudge() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(wake_fd, &one, sizeof one);
}

// The compositor has gone (or ended the connection over an error of ours): one line, status 1.
void WaylandBackend::Impl::lost() {
  release_stderr("flagshow: lost the connection to the display\n");
  _exit(1);
}

// Sends what is queued, waits up to timeout_ms (-1: for ever) for the compositor or the show's
// wake-up, and dispatches what came. False when the connection failed. `woken` says whether the
// show's wake-up came.
bool WaylandBackend::Impl::dispatch(int timeout_ms, bool* woken) {
  while (wl_display_prepare_read(d) != 0)
    if (wl_display_dispatch_pending(d) < 0) return false;
  bool out = false;
  if (wl_display_flush(d) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(d);
      return false;
    }
    out = true;  // a full socket: sent once it takes more
  }
  pollfd fds[2] = {{wl_display_get_fd(d), static_cast<short>(POLLIN | (out ? POLLOUT : 0)), 0},
                   {wake_fd, POLLIN, 0}};
  const int n = poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
  if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(d) < 0) return false;
  } else {
    wl_display_cancel_read(d);
  }
  if (n > 0 && wake_fd >= 0 && (fds[1].revents & POLLIN)) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t r = read(wake_fd, &count, sizeof count);
    display.took_wake();
    if (woken) *woken = true;
  }
  return wl_display_dispatch_pending(d) >= 0;
}

// Waits, dispatching, until `ready` holds; false when the deadline passed or the connection
// failed first.
bool WaylandBackend::Impl::wait_for(Time deadline, bool (*ready)(const Impl&)) {
  while (!ready(*this)) {
    if (Steady::now() >= deadline) return false;
    if (!dispatch(ms_until(deadline))) return false;
    if (wl_display_get_error(d)) return false;
  }
  return true;
}

namespace {

void synced(void* data, wl_callback* cb, std::uint32_t) {
  *static_cast<bool*>(data) = true;
  wl_callback_destroy(cb);
}
const wl_callback_listener kSynced = {synced};

}  // namespace

// Every request so far answered, by the deadline.
bool WaylandBackend::Impl::roundtrip(Time deadline) {
  static thread_local bool answered;
  answered = false;
  wl_callback* cb = wl_display_sync(d);
  wl_callback_add_listener(cb, &kSynced, &answered);
  return wait_for(deadline, [](const Impl&) { return answered; });
}

void WaylandBackend::Impl::run() {
  const bool ok = create();
  // Refused: open() gave up on the compositor, and the program is ending without the window.
  if (!started.give(ok ? StartAnswer::State::Opened : StartAnswer::State::Failed)) return;
  if (ok) loop();
  teardown(ok);
}

bool WaylandBackend::Impl::create() {
  const std::string name = display_name();
  d = wl_display_connect(nullptr);
  if (!d) {
    failure = "no Wayland compositor at " + name + " (" + std::strerror(errno) + ")";
    return false;
  }
  const Time deadline = Steady::now() + kProbeTime;
  const std::string silent =
      "the display " + name + " did not answer within " + std::to_string(kProbeTime.count()) + " seconds";
  static const wl_registry_listener registry_listener = {
      [](void* data, wl_registry* r, std::uint32_t id, const char* interface, std::uint32_t version) {
        static_cast<Impl*>(data)->bind(r, id, interface, version);
      },
      [](void* data, wl_registry*, std::uint32_t id) { static_cast<Impl*>(data)->unbind(id); }};
  registry = wl_display_get_registry(d);
  wl_registry_add_listener(registry, &registry_listener, this);
  // The globals, then what they say of themselves (the outputs' modes and scales, the seat's
  // devices, the presentation clock).
  if (!roundtrip(deadline) || !roundtrip(deadline)) {
    failure = wl_display_get_error(d) ? "the compositor " + name + " refused the connection" : silent;
    return false;
  }
  if (!compositor || !shm) {
    failure = "the compositor " + name + " offers no " + (compositor ? "shared memory" : "surfaces");
    return false;
  }
  wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd < 0 || !make_window(deadline)) {
    if (failure.empty()) failure = "the compositor " + name + " cannot show a window";
    return false;
  }
  // Mapped: the first configuration, the first (black) picture committed, and its frame
  // callback, which says it is on the screen.
  if (!roundtrip(deadline) || !wait_for(deadline, [](const Impl& m) { return m.configured; })) {
    failure = failure.empty() ? silent : failure;
    return false;
  }
  present();
  if (!wait_for(deadline, [](const Impl& m) { return m.first_shown; })) {
    failure = failure.empty() ? silent : failure;
    return false;
  }
  // And when it was shown, where the compositor says: the show's time starts at that refresh.
  if (presentation)
    wait_for(std::min(deadline, Steady::now() + 100ms), [](const Impl& m) { return m.last_presented > 0; });
  if (const Output* o = output_of_window(); o && o->millihertz > 0)
    refresh_period =
        std::chrono::nanoseconds{1'000'000'000'000LL / std::clamp(o->millihertz, 24'000, 500'000)};
  return true;
}

// The display thread: the compositor's events and the show's frames until the show has ended.
void WaylandBackend::Impl::loop() {
  while (!display.stopping()) {
    if (!dispatch(timeout_ms()) || wl_display_get_error(d)) lost();
    timers();
    present();
  }
}

// Takes the window down; `answering`: the compositor has answered so far, and is waited for
// until the window is gone from the screen.
void WaylandBackend::Impl::teardown(bool answering) {
  if (inhibitor) zwp_idle_inhibitor_v1_destroy(inhibitor);
  inhibitor = nullptr;
  for (Buffer& b : buffers) drop_buffer(b);
  if (frame) libdecor_frame_unref(frame);
  frame = nullptr;
  if (surface) wl_surface_destroy(surface);
  surface = nullptr;
  if (cursor_surface) wl_surface_destroy(cursor_surface);
  if (cursor_theme) wl_cursor_theme_destroy(cursor_theme);
  if (d && answering) wl_display_roundtrip(d);
  if (key_state) xkb_state_unref(key_state);
  if (keymap) xkb_keymap_unref(keymap);
  if (xkb) xkb_context_unref(xkb);
  if (d) wl_display_disconnect(d);
  d = nullptr;
}

WaylandBackend::WaylandBackend(WindowOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

WaylandBackend::~WaylandBackend() {
  finish();
  if (impl_->started.abandoned()) static_cast<void>(impl_.release());  // its thread may still use it
}

Pacer& WaylandBackend::pacer() {
  return impl_->pacer;
}

bool WaylandBackend::open() {
  Impl& m = *impl_;
  if (m.display.running()) return true;
  static std::once_flag prepared;
  std::call_once(prepared, end_on_signals_in_a_thread);
  if (!m.started.begin()) return false;
  hold_stderr();
  m.display.start([&m] { m.run(); });
  const StartAnswer::State answer = m.started.wait(kAnswerTime);
  if (answer == StartAnswer::State::Abandoned) {
    m.display.abandon();
    release_stderr(("flagshow: cannot open a window: the display " + display_name() +
                    " did not answer within " + std::to_string(kAnswerTime.count()) + " seconds\n")
                       .c_str());
    return false;
  }
  if (answer == StartAnswer::State::Opened) {
    release_stderr();
    m.pacer.set_period(m.refresh_period);
    return true;
  }
  m.display.join();  // the display thread returns by itself
  release_stderr(("flagshow: cannot open a window: " + m.failure + "\n").c_str());
  return false;
}

void WaylandBackend::finish() {
  Impl& m = *impl_;
  if (!m.display.running()) return;
  m.pacer.finish();  // the show's last pause, whole on the screen
  // A compositor that stopped answering: the show is over all the same (status 0).
  m.display.finish(kCloseTime);
}

}  // namespace flagshow
