#include "platform/window/window.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/keyqueue.h"
#include "platform/window/geometry.h"
#include "platform/window/keys.h"
#include "platform/window/x11.h"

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

// The signals that end the program: SIGINT, SIGTERM and SIGHUP, leaving out any that the
// program was started with ignored (a background job of a script, nohup), which stay ignored.
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&set, sig);
  }
  return set;
}

// Ends the process with the signal's own default action, so a shell sees the signal (130 for
// SIGINT, 143 for SIGTERM). Nothing is flushed or torn down: that could wait for a stuck display
// or a full pipe, and the program writes nothing worth keeping.
[[noreturn]] void die_of(int sig) {
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// Starts the thread that takes the ending signals; they must be blocked in every thread first.
// It waits for nothing else, so a signal ends the program whatever the display and the show are
// doing. It runs until the process ends.
void take_signals_in_a_thread(const sigset_t& ending) {
  std::thread([ending] {
    for (;;) {
      int sig = 0;
      if (sigwait(&ending, &sig) == 0) die_of(sig);
    }
  }).detach();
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

// How long an X server may take to answer a connection request before it counts as none.
constexpr std::chrono::milliseconds kProbeTime = 5s;

// The display named by the environment, for messages.
std::string display_name() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return "";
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

// What differs between a published frame and the one on screen, as rectangles of whole 16 x 16
// tiles: the runs of changed tiles in each band of tiles, each merged with the run just above it
// when the two line up. New colours, or changes over most of the picture, are the whole frame.
class Changes {
 public:
  static constexpr int kTile = 16;

  // Compares f with the frame on screen and then takes f as the one on screen.
  void track(const Frame& f) {
    rects_.clear();
    if (first_ || f.palette != shown_.palette) {
      whole();
    } else {
      find(f);
    }
    if (!rects_.empty()) shown_ = f;
    first_ = false;
  }
  bool none() const { return rects_.empty(); }
  bool all() const { return rects_.size() == 1 && rects_[0].w == kWidth && rects_[0].h == kHeight; }
  const std::vector<SDL_Rect>& rects() const { return rects_; }
  // The smallest rectangle holding every change.
  SDL_Rect bounds() const {
    int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
    for (const SDL_Rect& r : rects_) {
      x0 = std::min(x0, r.x);
      y0 = std::min(y0, r.y);
      x1 = std::max(x1, r.x + r.w);
      y1 = std::max(y1, r.y + r.h);
    }
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
  }

 private:
  static constexpr int kCols = kWidth / kTile, kRows = kHeight / kTile;

  void whole() { rects_.assign(1, SDL_Rect{0, 0, kWidth, kHeight}); }

  void find(const Frame& f) {
    int area = 0;
    // open[tx]: the rectangle whose run of tiles starts at column tx and reaches this band.
    std::array<int, kCols> open;
    open.fill(-1);
    for (int ty = 0; ty < kRows; ++ty) {
      std::array<bool, kCols> changed{};
      for (int y = ty * kTile; y < (ty + 1) * kTile; ++y) {
        const std::uint8_t* a = f.pixels.data() + y * kWidth;
        const std::uint8_t* b = shown_.pixels.data() + y * kWidth;
        if (std::memcmp(a, b, kWidth) == 0) continue;
        for (int tx = 0; tx < kCols; ++tx)
          if (!changed[tx] && std::memcmp(a + tx * kTile, b + tx * kTile, kTile) != 0) changed[tx] = true;
      }
      std::array<int, kCols> next;
      next.fill(-1);
      for (int tx = 0; tx < kCols;) {
        if (!changed[tx]) {
          ++tx;
          continue;
        }
        const int t0 = tx;
        while (tx < kCols && changed[tx]) ++tx;
        const SDL_Rect run{t0 * kTile, ty * kTile, (tx - t0) * kTile, kTile};
        area += run.w * run.h;
        if (open[t0] >= 0 && rects_[open[t0]].w == run.w) {
          rects_[open[t0]].h += kTile;
          next[t0] = open[t0];
        } else {
          next[t0] = static_cast<int>(rects_.size());
          rects_.push_back(run);
        }
      }
      open = next;
    }
    if (area * 5 > kWidth * kHeight * 3) whole();
  }

  Frame shown_{};
  bool first_ = true;
  std::vector<SDL_Rect> rects_;
};

}  // namespace

struct WindowBackend::Impl {
  // Shared between the threads.
  KeyQueue keys;
  FrameSlots frames;
  std::atomic<bool> stop{false};
  // When the display thread presents next, and how often (steady-clock nanoseconds).
  std::atomic<std::int64_t> next_present{0};
  std::atomic<std::int64_t> present_period{16'666'667};

  // open()'s answer from the display thread, and finish()'s word that the thread is done.
  std::mutex start_mu;
  std::condition_variable start_cv;
  enum class Start { Pending, Opened, Failed, Abandoned } start = Start::Pending;
  std::string failure;  // why the window could not be opened
  bool done = false;

  // The show's thread only.
  PreciseClock clock;
  Clock::time_point last_copy{};
  std::thread display;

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
  // SDL's own software renderer, drawing straight into the window's shared-memory image: only the
  // changed parts of the picture are drawn and sent to the server.
  bool software = false;
  Changes changes;
  SDL_Rect shown{};  // where draw() put the picture, in the renderer's pixels

  void run();
  bool create();
  bool answer(Start s);
  bool make_renderer();
  void loop();
  void handle(const SDL_Event& ev, bool& dirty);
  void upload(const Frame& f);
  void show_changes();
  void draw();
  bool create_window();
  void fit_on_screen();
  void set_icon();
  void press(const SDL_KeyboardEvent& key);
  void type(const char* text);
  void toggle_fullscreen();
  void destroy();
  [[noreturn]] static void end_closed();
};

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

// The accelerated renderer where the GPU can draw, SDL's software one elsewhere. Where the server
// offers no direct rendering (Xvfb, remote and many virtual displays), OpenGL would be drawn on the
// CPU, which costs several times what the software renderer needs and loads a whole GL driver
// (some 30 threads and 70 MB), so it is never tried there. Where it is offered but still turns
// out to be drawn on the CPU, the software renderer takes over the drawing; the driver cannot be
// unloaded and stays. An SDL_RENDER_DRIVER in the environment decides by itself.
bool WindowBackend::Impl::make_renderer() {
  const char* chosen = std::getenv("SDL_RENDER_DRIVER");
  const bool user_choice = chosen && *chosen;
  if (user_choice || x11::direct_rendering(window)) {
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer && !user_choice && gl_on_cpu(renderer)) {
      SDL_DestroyRenderer(renderer);
      renderer = nullptr;
    }
  }
  if (!renderer) {
    // Straight into the window's image, not through a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer) return false;
  SDL_RendererInfo info{};
  software = SDL_GetRendererInfo(renderer, &info) == 0 && std::strcmp(info.name, "software") == 0;
  // In the window's own format where it is 32-bit RGB, so drawing is a plain copy.
  const Uint32 format = software && SDL_GetWindowPixelFormat(window) == SDL_PIXELFORMAT_RGB888
                            ? SDL_PIXELFORMAT_RGB888
                            : SDL_PIXELFORMAT_ARGB8888;
  texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  if (!texture) return false;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  return true;
}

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

// Converts the changed parts of f to RGB in the texture: each rectangle for the software
// renderer, which draws them one by one, and the rectangle around them all for the GPU.
void WindowBackend::Impl::upload(const Frame& f) {
  std::array<std::uint32_t, kColours> argb{};
  for (int c = 0; c < kColours; ++c) {
    const Rgb6 v = f.palette[c];
    argb[c] = 0xFF000000u | std::uint32_t{to8bit(v.r)} << 16 | std::uint32_t{to8bit(v.g)} << 8 | to8bit(v.b);
  }
  auto convert = [&](const SDL_Rect& r) {
    void* dst = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, &r, &dst, &pitch) != 0) return;
    for (int y = 0; y < r.h; ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst) + y * pitch);
      const std::uint8_t* in = f.pixels.data() + (r.y + y) * kWidth + r.x;
      for (int x = 0; x < r.w; ++x) out[x] = argb[in[x] & 15];
    }
    SDL_UnlockTexture(texture);
  };
  if (software) {
    for (const SDL_Rect& r : changes.rects()) convert(r);
  } else {
    convert(changes.bounds());
  }
}

// Draws and sends only the changed rectangles where the software renderer shows the picture at a
// whole multiple of its size, where each rectangle scales exactly as in the whole picture; draws
// the whole window otherwise.
void WindowBackend::Impl::show_changes() {
  const int k = shown.w / kWidth;
  if (!software || changes.all() || k < 1 || shown.w != k * kWidth || shown.h != k * kHeight) {
    draw();
    return;
  }
  std::vector<SDL_Rect> out;
  out.reserve(changes.rects().size());
  for (const SDL_Rect& r : changes.rects()) {
    out.push_back(SDL_Rect{shown.x + r.x * k, shown.y + r.y * k, r.w * k, r.h * k});
    SDL_RenderCopy(renderer, texture, &r, &out.back());
  }
  SDL_RenderFlush(renderer);
  SDL_UpdateWindowSurfaceRects(window, out.data(), static_cast<int>(out.size()));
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
  shown = dst;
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

// Once per process, before any thread of the window exists.
void prepare_process() {
  // A message that cannot be written (stderr a closed pipe) or a write to a display connection
  // that has gone must fail as a write, not end the program by SIGPIPE.
  struct sigaction pipe {};
  if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
  // Blocked here, so every later thread (the display's, SDL's, the driver's) inherits the mask
  // and the signal thread alone takes them.
  const sigset_t ending = ending_signals();
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  take_signals_in_a_thread(ending);
}

}  // namespace

bool WindowBackend::open() {
  Impl& m = *impl_;
  if (m.display.joinable()) return true;  // already open
  static std::once_flag prepared;
  std::call_once(prepared, prepare_process);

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
