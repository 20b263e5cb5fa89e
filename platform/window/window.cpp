#include "platform/window/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/window/geometry.h"
#include "platform/window/keys.h"

namespace flagshow {

namespace {

using Clock = PreciseClock::Clock;
using namespace std::chrono_literals;

// A frame as the show published it: colour numbers and the 16 colours they show.
struct Frame {
  std::array<std::uint8_t, kWidth * kHeight> pixels{};
  std::array<Rgb6, kColours> palette{};
};

// Triple buffer between the show (writer) and the display thread (reader). The writer fills its
// own back frame and swaps it with the middle one; the reader swaps the middle one with its front
// frame when it is newer. The lock covers only the swaps, so neither side waits for the other's
// copy or upload.
class FrameSlots {
 public:
  Frame& back() { return frames_[back_]; }
  void publish() {
    std::lock_guard lock(mu_);
    std::swap(back_, middle_);
    fresh_ = true;
  }
  // Makes the newest published frame the front one; false when nothing new was published.
  bool take() {
    std::lock_guard lock(mu_);
    if (!fresh_) return false;
    std::swap(front_, middle_);
    fresh_ = false;
    return true;
  }
  const Frame& front() const { return frames_[front_]; }

 private:
  std::array<Frame, 3> frames_{};
  std::mutex mu_;
  int back_ = 0, middle_ = 1, front_ = 2;  // back_ is the writer's, front_ the reader's
  bool fresh_ = false;
};

// Xlib's own error handlers print several lines and exit the process from whichever thread met
// the error, running static destructors under the show's thread. Here a request that failed
// (a race over a window being removed, say) is not worth ending the show for, and a lost
// connection ends it with one line and at once.
int ignore_x_error(void*, void*) {
  return 0;
}

int on_display_lost(void*) {
  static const char msg[] = "flagshow: lost the connection to the display\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, msg, sizeof msg - 1);
  _exit(1);
}

// Looks up a libX11 function, loading the library SDL is about to load (or has loaded) itself.
void* x11_function(const char* name) {
  static void* const lib = dlopen("libX11.so.6", RTLD_LAZY);
  return lib ? dlsym(lib, name) : nullptr;
}

// Before SDL starts: SDL keeps the error handler it finds and passes errors on to it.
void quiet_x_errors() {
  using Set = void* (*)(int (*)(void*, void*));
  if (auto set = reinterpret_cast<Set>(x11_function("XSetErrorHandler"))) set(ignore_x_error);
}

// After SDL has started with X11.
void catch_display_loss() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  using Set = void* (*)(int (*)(void*));
  if (auto set = reinterpret_cast<Set>(x11_function("XSetIOErrorHandler"))) set(on_display_lost);
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Whether the renderer is OpenGL drawn on the CPU (Mesa's llvmpipe or softpipe, as in a VM or
// under Xvfb). That path costs about a whole core for this picture, several times what SDL's own
// software renderer needs, so the window falls back to the latter there.
bool gl_on_cpu(SDL_Renderer* r) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const char* name = get ? reinterpret_cast<const char*>(get(kGlRenderer)) : nullptr;
  return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe"));
}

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

// Whether an X11 window manager runs (it names itself on the root window): only then does a
// window get a frame, whose size comes a moment after the window is shown. Asked over a
// connection of its own, so that nothing here needs the X11 headers.
bool x11_window_manager() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return false;
  using Atom = unsigned long;
  using Open = void* (*)(const char*);
  using Close = int (*)(void*);
  using Root = unsigned long (*)(void*);
  using InternAtom = Atom (*)(void*, const char*, int);
  using GetProperty = int (*)(void*, unsigned long, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  const auto open_display = reinterpret_cast<Open>(x11_function("XOpenDisplay"));
  const auto close_display = reinterpret_cast<Close>(x11_function("XCloseDisplay"));
  const auto root_window = reinterpret_cast<Root>(x11_function("XDefaultRootWindow"));
  const auto intern_atom = reinterpret_cast<InternAtom>(x11_function("XInternAtom"));
  const auto get_property = reinterpret_cast<GetProperty>(x11_function("XGetWindowProperty"));
  const auto x_free = reinterpret_cast<Free>(x11_function("XFree"));
  if (!open_display || !close_display || !root_window || !intern_atom || !get_property || !x_free)
    return false;
  void* d = open_display(nullptr);
  if (!d) return false;
  bool found = false;
  if (const Atom check = intern_atom(d, "_NET_SUPPORTING_WM_CHECK", 1)) {
    constexpr Atom kWindowType = 33;  // XA_WINDOW
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, rest = 0;
    unsigned char* data = nullptr;
    found =
        get_property(d, root_window(d), check, 0, 1, 0, kWindowType, &type, &format, &n, &rest, &data) == 0 &&
        n == 1;
    if (data) x_free(data);
  }
  close_display(d);
  return found;
}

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

struct WindowBackend::Impl {
  // Shared between the threads.
  KeyQueue keys;
  FrameSlots frames;
  std::atomic<bool> stop{false};
  // When the display thread presents next, and how often (steady-clock nanoseconds).
  std::atomic<std::int64_t> next_present{0};
  std::atomic<std::int64_t> present_period{16'666'667};

  // open()'s answer from the display thread.
  std::mutex start_mu;
  std::condition_variable start_cv;
  enum class Start { Pending, Opened, Failed } start = Start::Pending;

  // The show's thread only.
  PreciseClock clock;
  Clock::time_point last_copy{};
  // When the show's last delay or sleep began, and for how long: its pause counts from there, so
  // the frame copy is part of the pause rather than added to it.
  Clock::time_point call_start{};
  std::chrono::nanoseconds call_length{-1};
  std::thread display;
  sigset_t saved_mask{};

  // The display thread only.
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // The picture at a whole multiple, for the last fractional step of a smooth scale.
  SDL_Texture* scaled = nullptr;
  int scaled_whole = 0;
  WindowOptions options;
  KeyCodes key_codes;
  std::vector<int> codes;

  void run();
  bool create();
  void answer(Start s);
  void loop();
  void handle(const SDL_Event& ev, bool& dirty);
  void upload(const Frame& f);
  void draw();
  bool create_window();
  void fit_on_screen();
  void set_icon();
  void press(const SDL_KeyboardEvent& key);
  void type(const char* text);
  void toggle_fullscreen();
  void destroy();
  [[noreturn]] void end_closed();
  [[noreturn]] void end_by_signal(int sig);
};

void WindowBackend::Impl::run() {
  const bool ok = create();
  answer(ok ? Start::Opened : Start::Failed);
  if (!ok) return;
  loop();
  destroy();
}

void WindowBackend::Impl::answer(Start s) {
  {
    std::lock_guard lock(start_mu);
    start = s;
  }
  start_cv.notify_all();
}

bool WindowBackend::Impl::create() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (!choose_video_driver()) return false;
  quiet_x_errors();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  catch_display_loss();

  if (create_window()) {
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer && gl_on_cpu(renderer)) {
      SDL_DestroyRenderer(renderer);
      renderer = nullptr;
    }
    if (!renderer) {
      // Straight to the window system, not through a GL texture.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
  }
  if (renderer)
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  if (!texture) {
    destroy();
    return false;
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  upload(frames.front());  // black until the show's first frame
  // Shown only now: creating a renderer may replace the window underneath.
  SDL_ShowWindow(window);
  fit_on_screen();
  draw();
  return true;
}

void WindowBackend::Impl::loop() {
  SDL_DisplayMode mode{};
  const int screen = SDL_GetWindowDisplayIndex(window);
  const int hz = screen >= 0 && SDL_GetCurrentDisplayMode(screen, &mode) == 0 && mode.refresh_rate > 0
                     ? mode.refresh_rate
                     : 60;
  const auto period = std::chrono::duration_cast<Clock::duration>(1s) / std::clamp(hz, 30, 240);
  const sigset_t ending = ending_signals();
  const timespec no_wait{0, 0};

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
    const int sig = sigtimedwait(&ending, nullptr, &no_wait);
    if (sig > 0) end_by_signal(sig);

    const auto now = Clock::now();
    if (now < next) continue;
    next = now + period;
    next_present.store(std::chrono::nanoseconds(next.time_since_epoch()).count());
    if (frames.take()) {
      upload(frames.front());
      dirty = true;
    }
    if (dirty) {
      draw();
      dirty = false;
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

void WindowBackend::Impl::upload(const Frame& f) {
  std::array<std::uint32_t, kColours> argb{};
  for (int c = 0; c < kColours; ++c) {
    const Rgb6 v = f.palette[c];
    argb[c] = 0xFF000000u | std::uint32_t{to8bit(v.r)} << 16 | std::uint32_t{to8bit(v.g)} << 8 | to8bit(v.b);
  }
  void* dst = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &dst, &pitch) != 0) return;
  for (int y = 0; y < kHeight; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst) + y * pitch);
    const std::uint8_t* in = f.pixels.data() + y * kWidth;
    for (int x = 0; x < kWidth; ++x) out[x] = argb[in[x] & 15];
  }
  SDL_UnlockTexture(texture);
}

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
  if (!x11_window_manager()) return;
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

// Desktop fullscreen at the screen's size; leaving it gives back the window as it was.
void WindowBackend::Impl::toggle_fullscreen() {
  const bool on = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (on) fit_on_screen();  // the window may have opened fullscreen, before its frame was known
}

// The picture as large as the renderer's output allows at 4:3 (or at a whole multiple, with
// --integer-scale), centred on black. A whole multiple is drawn with nearest-neighbour sampling;
// any other scale goes through the largest whole multiple below it, then one linear step, so
// that a one-pixel pattern such as the caption card's veil stays even instead of turning into
// pixels of one and two widths.
void WindowBackend::Impl::draw() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  const Placement p = place_picture(w, h, options.integer_scale);
  SDL_Texture* picture = texture;
  if (p.smooth && p.whole > 1) {
    if (scaled_whole != p.whole) {
      if (scaled) SDL_DestroyTexture(scaled);
      scaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 kWidth * p.whole, kHeight * p.whole);
      scaled_whole = scaled ? p.whole : 0;
      // Copied as it is: blending would make the software renderer fall back to nearest sampling.
      if (scaled) SDL_SetTextureBlendMode(scaled, SDL_BLENDMODE_NONE);
    }
    if (scaled && SDL_SetRenderTarget(renderer, scaled) == 0) {
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      picture = scaled;
    }
  }
  SDL_SetTextureScaleMode(picture, p.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const SDL_Rect dst{p.dst.x, p.dst.y, p.dst.w, p.dst.h};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, picture, nullptr, &dst);
  SDL_RenderPresent(renderer);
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

// The window was closed: the program ends here with status 0, wherever the show is. Nothing is
// torn down; ending the process closes the display connection, and with it the server removes
// the window at once.
void WindowBackend::Impl::end_closed() {
  std::fflush(nullptr);
  _exit(0);
}

// SIGINT or SIGTERM: the signal's default action ends the process, and the window with it.
void WindowBackend::Impl::end_by_signal(int sig) {
  std::fflush(nullptr);
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);
}

WindowBackend::WindowBackend(WindowOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

WindowBackend::~WindowBackend() {
  finish();
}

bool WindowBackend::open() {
  Impl& m = *impl_;
  if (m.display.joinable()) return true;  // already open

  // Block the ending signals before the display thread exists, so it and every thread SDL
  // starts inherit the mask and the display thread alone takes them.
  const sigset_t ending = ending_signals();
  pthread_sigmask(SIG_BLOCK, &ending, &m.saved_mask);
  m.display = std::thread([&m] { m.run(); });

  std::unique_lock lock(m.start_mu);
  m.start_cv.wait(lock, [&m] { return m.start != Impl::Start::Pending; });
  if (m.start == Impl::Start::Opened) return true;
  lock.unlock();
  m.display.join();
  pthread_sigmask(SIG_SETMASK, &m.saved_mask, nullptr);
  return false;
}

// Copies the frame for the display thread. The display takes one frame per refresh, so a run of
// short delays copies once per refresh, just before the display takes it (or, without word from
// the display, once per refresh period); every other blocking call copies at once.
void WindowBackend::frame(const BlockingCall& call, const Surface& s) {
  Impl& m = *impl_;
  const auto now = Clock::now();
  m.call_start = now;
  m.call_length = call.kind == Blocking::Delay   ? std::chrono::milliseconds(call.arg)
                  : call.kind == Blocking::Sleep ? std::chrono::seconds(call.arg)
                                                 : std::chrono::nanoseconds(-1);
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

void WindowBackend::pause(std::chrono::nanoseconds d) {
  Impl& m = *impl_;
  const bool after_its_frame = d == m.call_length;
  m.call_length = std::chrono::nanoseconds(-1);
  m.clock.sleep_until((after_its_frame ? m.call_start : Clock::now()) + d);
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
  m.display.join();
  pthread_sigmask(SIG_SETMASK, &m.saved_mask, nullptr);
}

}  // namespace flagshow
