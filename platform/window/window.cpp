// The window backend: its start-up on the display thread, the show's side of the frame hand-off,
// the pauses and keys, and its end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/window/impl.h"
#include "platform/window/signals.h"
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

}  // namespace

void WindowBackend::Impl::run() {
  const bool ok = create();
  // Abandoned: open() gave up waiting and the program is ending without the window.
  if (!answer(ok ? Start::Opened : Start::Failed)) return;
  if (ok) {
    loop();
    destroy();
  }
  {
    std::lock_guard lock(start_mu);
    done = true;
  }
  start_cv.notify_all();
}

// False when open() has already given up on the display.
bool WindowBackend::Impl::answer(Start s) {
  {
    std::lock_guard lock(start_mu);
    if (start == Start::Abandoned) return false;
    start = s;
    if (s == Start::Failed && failure.empty()) failure = SDL_GetError();
  }
  start_cv.notify_all();
  return true;
}

bool WindowBackend::Impl::create() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (!choose_video_driver()) {
    failure = "no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  const x11::ServerCheck check(kProbeTime);  // held until the window is there
  if (check.silent()) {
    failure = "the display " + display_name() + " did not answer within " +
              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kProbeTime).count()) +
              " seconds";
    return false;
  }
  x11::quiet_errors();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    failure = "display " + display_name() + ": " + SDL_GetError();
    return false;
  }
  x11::end_on_display_loss();

  if (!create_window() || !make_renderer()) {
    failure = SDL_GetError();
    destroy();
    return false;
  }
  // Destroyed by another client: as if closed.
  x11::watch_destruction(window, [] { end_closed(); });
  changes.track(frames.front());
  upload(frames.front());  // black until the show's first frame
  // Shown only now: creating a renderer may replace the window underneath.
  SDL_ShowWindow(window);
  fit_on_screen();
  draw();
  return true;
}

void WindowBackend::Impl::destroy() {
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
  bool abandoned = false;
  {
    std::lock_guard lock(impl_->start_mu);
    abandoned = impl_->start == Impl::Start::Abandoned;
  }
  if (abandoned) static_cast<void>(impl_.release());
}

namespace {

// How long start-up waits for the display thread's answer (a display that stops answering while
// SDL opens the window), and the end for the display thread to close it.
constexpr auto kAnswerTime = 10s;
constexpr auto kCloseTime = 2s;

void say_no_window(const std::string& reason) {
  std::fprintf(stderr, "flagshow: cannot open a window: %s\n", reason.c_str());
  std::fflush(stderr);
}

}  // namespace

bool WindowBackend::open() {
  Impl& m = *impl_;
  if (m.display.joinable()) return true;  // already open
  static std::once_flag prepared;
  std::call_once(prepared, end_on_signals_in_a_thread);

  {
    std::lock_guard lock(m.start_mu);
    if (m.start == Impl::Start::Abandoned) return false;
    m.start = Impl::Start::Pending;
    m.failure.clear();
    m.done = false;
  }
  m.display = std::thread([&m] { m.run(); });

  std::unique_lock lock(m.start_mu);
  if (!m.start_cv.wait_for(lock, kAnswerTime, [&m] { return m.start != Impl::Start::Pending; })) {
    // A display that accepts the connection and never answers counts as none.
    m.start = Impl::Start::Abandoned;
    lock.unlock();
    m.display.detach();
    say_no_window("the display " + display_name() + " did not answer within " +
                  std::to_string(std::chrono::seconds(kAnswerTime).count()) + " seconds");
    return false;
  }
  if (m.start == Impl::Start::Opened) return true;
  const std::string reason = m.failure;
  lock.unlock();
  m.display.join();
  say_no_window(reason);
  return false;
}

// Copies the frame for the display thread. The display takes one frame per refresh, so a run of
// short delays copies once per refresh, just before the display takes it (or, without word from
// the display, once per refresh period); every other blocking call copies at once.
ShowTime WindowBackend::now() {
  return Clock::now().time_since_epoch();
}

void WindowBackend::frame(const BlockingCall& call, const Surface& s) {
  Impl& m = *impl_;
  const Clock::time_point now{std::chrono::duration_cast<Clock::duration>(call.start)};
  const bool brief = call.kind == Blocking::Delay && call.arg < 4;
  if (brief) {
    constexpr auto kAhead = 4ms;
    const Clock::time_point next{std::chrono::nanoseconds(m.next_present.load())};
    const auto period = std::chrono::nanoseconds(m.present_period.load());
    const bool due = now >= next - kAhead && m.last_copy < next - kAhead;
    if (!due && now - m.last_copy < period) return;
  }
  Frame& f = m.frames.back();
  std::memcpy(f.pixels.data(), s.data(), f.pixels.size());
  f.palette = s.shown_palette();
  m.frames.publish();
  m.last_copy = now;
}

void WindowBackend::pause_until(ShowTime t) {
  impl_->clock.sleep_until(Clock::time_point{std::chrono::duration_cast<Clock::duration>(t)});
}

bool WindowBackend::key_waiting() {
  return impl_->keys.waiting();
}

int WindowBackend::take_key() {
  return impl_->keys.pop();
}

void WindowBackend::finish() {
  Impl& m = *impl_;
  if (!m.display.joinable()) return;
  m.stop.store(true);
  std::unique_lock lock(m.start_mu);
  if (m.start_cv.wait_for(lock, kCloseTime, [&m] { return m.done; })) {
    lock.unlock();
    m.display.join();
    return;
  }
  // The display stopped answering (a frozen server): the show is over, so the program ends here
  // with status 0, without waiting for it and without running exit handlers under a thread that
  // is still inside the display library. The process's end removes the window.
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace flagshow
