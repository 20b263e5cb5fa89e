// SPDX-License-Identifier: GPL-2.0-or-later
// The saver backend: the show's side on the pacing core, and a display thread that follows the
// window and puts the changed tiles into it, scaled.
#include "platform/saver/saver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/frames.h"
#include "platform/pacer.h"
#include "platform/steady.h"
#include "platform/window/geometry.h"
#include "platform/window/signals.h"
// Last: Xlib defines names such as None and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace flagshow {

namespace {

std::atomic<bool> x_failed{false};  // a request failed since it was last cleared

int note_error(Display*, XErrorEvent*) {
  x_failed.store(true);
  return 0;
}

int end_on_lost_display(Display*) {
  std::fputs("flagshow: lost the connection to the display\n", stderr);
  _exit(1);
}

// The window is gone: the saver's work is done.
[[noreturn]] void end_destroyed() {
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

struct SaverBackend::Impl : SteadyPlatform {
  explicit Impl(SaverOptions o) : options(o) {}

  // The show's thread: no key ever comes, and a key wait answers itself with Enter.
  std::optional<Pacer::ns> wait_key() override {
    answered = true;
    return now();
  }
  void take_keys(Pacer::ns, KeyQueue& into) override {
    if (answered) into.push('\r');
    answered = false;
  }
  void present(const Surface& s) override {
    Frame& f = frames.back();
    std::memcpy(f.pixels.data(), s.data(), f.pixels.size());
    f.palette = s.shown_palette();
    frames.publish();
    wake_display();
  }
  void wake_display() {
    if (wake_sent.exchange(true)) return;
    const char c = 1;
    [[maybe_unused]] const ssize_t n = write(wake[1], &c, 1);  // a full pipe wakes it already
  }

  bool connect();
  void run();
  void resize(int width, int height);
  void put(const Frame& f, const Area& r);

  SaverOptions options;
  Pacer pacer{*this};
  FrameSlots frames;
  Changes changes{16};
  bool answered = false;
  int wake[2] = {-1, -1};  // a pipe: the show's thread wakes the display thread
  std::atomic<bool> wake_sent{false};
  std::atomic<bool> stop{false};
  std::thread display;

  // The display thread's, once open() has connected.
  Display* d = nullptr;
  Window target = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shared = false;  // the image is in shared memory
  int w = 0, h = 0;
  // The picture columns (rows) each window column (row) shows: from src, span of them (one when
  // the picture is enlarged, its pixel under the window pixel's centre; all those under the
  // window pixel, averaged, when it is made smaller); src is -1 for the black around it. Picture
  // columns [a, b) land in window columns [first_x[a], end_x[b]).
  std::vector<int> src_x, src_y, span_x, span_y;
  std::array<int, kWidth + 1> first_x{}, end_x{};
  std::array<int, kHeight + 1> first_y{}, end_y{};
};

// Opens the display and the window, and checks that this can draw into it.
bool SaverBackend::Impl::connect() {
  auto refuse = [](const std::string& why) {
    std::fputs(("flagshow: cannot show the saver: " + why + "\n").c_str(), stderr);
    return false;
  };
  const char* name = std::getenv("DISPLAY");
  d = XOpenDisplay(nullptr);
  if (!d) return refuse(std::string("cannot open the display ") + (name ? name : "(DISPLAY is not set)"));
  XSetErrorHandler(note_error);
  XSetIOErrorHandler(end_on_lost_display);
  target = options.window ? options.window : DefaultRootWindow(d);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", target);
  XWindowAttributes a{};
  x_failed.store(false);
  // Selected before the size is read, so that no later change is missed.
  XSelectInput(d, target, StructureNotifyMask | ExposureMask);
  if (!XGetWindowAttributes(d, target, &a) || x_failed.load())
    return refuse(std::string("there is no window ") + id + " on the display");
  visual = a.visual;
  depth = a.depth;
  if (visual->c_class != TrueColor || (depth != 24 && depth != 32))
    return refuse(std::string("window ") + id + " is not of 24-bit TrueColor");
  gc = XCreateGC(d, target, 0, nullptr);
  resize(a.width, a.height);
  if (!image || image->bits_per_pixel != 32) return refuse("the display does not take 32-bit pixels");
  return true;
}

// A new image of the window's size, black, and where the picture goes in it.
void SaverBackend::Impl::resize(int width, int height) {
  if (image) {
    if (shared) XShmDetach(d, &shm);
    XDestroyImage(image);  // frees the data too, or for shared memory just the structure
    if (shared) shmdt(shm.shmaddr);
    image = nullptr;
  }
  w = std::max(1, width);
  h = std::max(1, height);
  shared = false;
  if (XShmQueryExtension(d)) {
    image = XShmCreateImage(d, visual, depth, ZPixmap, nullptr, &shm, w, h);
    if (image) {
      shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
      shm.shmaddr =
          shm.shmid >= 0 ? static_cast<char*>(shmat(shm.shmid, nullptr, 0)) : reinterpret_cast<char*>(-1);
      x_failed.store(false);
      if (shm.shmaddr != reinterpret_cast<char*>(-1)) {
        image->data = shm.shmaddr;
        shm.readOnly = False;
        XShmAttach(d, &shm);
        XSync(d, False);
        shared = !x_failed.load();  // a server on another machine cannot attach it
      }
      if (shm.shmid >= 0) shmctl(shm.shmid, IPC_RMID, nullptr);
      if (!shared) {
        if (shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
      }
    }
  }
  if (!image) {
    image = XCreateImage(d, visual, depth, ZPixmap, 0, nullptr, w, h, 32, 0);
    if (!image) return;
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line) * h, 1));
  }
  std::memset(image->data, 0, static_cast<std::size_t>(image->bytes_per_line) * h);

  const Placement p = place_picture(w, h, options.integer_scale);
  auto map = [](int size, int at, int n, int picture, std::vector<int>& src, std::vector<int>& spans,
                auto& first, auto& end) {
    src.assign(static_cast<std::size_t>(size), -1);
    spans.assign(static_cast<std::size_t>(size), 1);
    int next_first = 0, next_end = 0;
    for (int i = 0; i < n; ++i) {
      const int out = at + i;
      if (out < 0 || out >= size) continue;
      int lo = std::min(picture - 1, static_cast<int>((2LL * i + 1) * picture / (2LL * n))), hi = lo + 1;
      if (n < picture) {
        lo = static_cast<int>(1LL * i * picture / n);
        hi = std::max(lo + 1, static_cast<int>((i + 1LL) * picture / n));
      }
      src[out] = lo;
      spans[out] = hi - lo;
      while (next_first < hi) first[next_first++] = out;
      while (next_end <= lo) end[next_end++] = out;
    }
    const int past = std::clamp(at + n, 0, size);
    while (next_first <= picture) first[next_first++] = past;
    while (next_end <= picture) end[next_end++] = past;
  };
  map(w, p.dst.x, p.dst.w, kWidth, src_x, span_x, first_x, end_x);
  map(h, p.dst.y, p.dst.h, kHeight, src_y, span_y, first_y, end_y);
}

// Puts the picture's rectangle r of frame f into the window, scaled.
void SaverBackend::Impl::put(const Frame& f, const Area& r) {
  std::array<unsigned long, kColours> colour{};
  const std::array<Rgb8, kColours> rgb = to8bit(f.palette);
  auto channel = [](std::uint8_t v, unsigned long mask) {
    const int shift = std::countr_zero(mask), bits = std::popcount(mask);
    return (static_cast<unsigned long>(v) >> std::max(0, 8 - bits)) << shift;
  };
  for (int c = 0; c < kColours; ++c)
    colour[c] = channel(rgb[c].r, visual->red_mask) | channel(rgb[c].g, visual->green_mask) |
                channel(rgb[c].b, visual->blue_mask);
  // The average of the picture's pixels under a window pixel that shows several.
  auto average = [&](int x, int y) {
    unsigned r8 = 0, g8 = 0, b8 = 0;
    for (int sy = src_y[y]; sy < src_y[y] + span_y[y]; ++sy)
      for (int sx = src_x[x]; sx < src_x[x] + span_x[x]; ++sx) {
        const Rgb8 c = rgb[f.pixels[sy * kWidth + sx] & 15];
        r8 += c.r, g8 += c.g, b8 += c.b;
      }
    const unsigned n = static_cast<unsigned>(span_x[x] * span_y[y]);
    return channel(static_cast<std::uint8_t>(r8 / n), visual->red_mask) |
           channel(static_cast<std::uint8_t>(g8 / n), visual->green_mask) |
           channel(static_cast<std::uint8_t>(b8 / n), visual->blue_mask);
  };
  const int x0 = first_x[r.x], x1 = end_x[r.x + r.w], y0 = first_y[r.y], y1 = end_y[r.y + r.h];
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(image->data +
                                                 static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
    if (y > y0 && src_y[y] == src_y[y - 1]) {
      std::memcpy(out + x0, reinterpret_cast<const std::uint8_t*>(out) - image->bytes_per_line + x0 * 4,
                  static_cast<std::size_t>(x1 - x0) * 4);
      continue;
    }
    const std::uint8_t* in = f.pixels.data() + src_y[y] * kWidth;
    for (int x = x0; x < x1; ++x)
      out[x] = static_cast<std::uint32_t>(span_x[x] == 1 && span_y[y] == 1 ? colour[in[src_x[x]] & 15]
                                                                           : average(x, y));
  }
  if (shared)
    XShmPutImage(d, target, gc, image, x0, y0, x0, y0, x1 - x0, y1 - y0, False);
  else
    XPutImage(d, target, gc, image, x0, y0, x0, y0, x1 - x0, y1 - y0);
}

// The display thread: the window's events, and each frame the show hands over.
void SaverBackend::Impl::run() {
  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake[0], POLLIN, 0}};
  bool whole = true;  // the whole window to be drawn again: new, resized or exposed
  while (!stop.load()) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == DestroyNotify && ev.xdestroywindow.window == target) end_destroyed();
      if (ev.type == ConfigureNotify && ev.xconfigure.window == target &&
          (ev.xconfigure.width != w || ev.xconfigure.height != h)) {
        resize(ev.xconfigure.width, ev.xconfigure.height);
        whole = true;
      }
      if (ev.type == Expose && ev.xexpose.window == target && ev.xexpose.count == 0) whole = true;
    }
    bool changed = false;
    if (frames.take()) {
      changes.track(frames.front());
      changed = !changes.none();
    }
    if (whole) {
      put(frames.front(), Area{0, 0, kWidth, kHeight});
      // The black around the picture too.
      if (shared)
        XShmPutImage(d, target, gc, image, 0, 0, 0, 0, w, h, False);
      else
        XPutImage(d, target, gc, image, 0, 0, 0, 0, w, h);
    } else if (changed) {
      for (const Area& r : changes.rects()) put(frames.front(), r);
    }
    if (whole || changed) {
      // The server has read the shared image before it is written again.
      XSync(d, False);
      whole = false;
      continue;
    }
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & POLLIN) {
      char buf[64];
      [[maybe_unused]] const ssize_t n = read(wake[0], buf, sizeof buf);
      wake_sent.store(false);
    }
  }
}

SaverBackend::SaverBackend(SaverOptions options) : impl_(std::make_unique<Impl>(options)) {}

SaverBackend::~SaverBackend() {
  finish();
}

bool SaverBackend::open() {
  Impl& m = *impl_;
  if (m.display.joinable()) return true;
  static std::once_flag prepared;
  std::call_once(prepared, end_on_signals_in_a_thread);
  if (!m.connect()) return false;
  if (pipe2(m.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fputs("flagshow: cannot show the saver: no pipe\n", stderr);
    return false;
  }
  m.display = std::thread([&m] { m.run(); });
  return true;
}

ShowTime SaverBackend::now() {
  return impl_->pacer.now();
}

void SaverBackend::frame(const BlockingCall&, const Surface& s) {
  impl_->pacer.frame(s);
}

void SaverBackend::pause_until(ShowTime t) {
  impl_->pacer.pause_until(t);
}

bool SaverBackend::key_waiting() {
  return impl_->pacer.key_waiting();
}

int SaverBackend::take_key() {
  return impl_->pacer.take_key();
}

void SaverBackend::finish() {
  Impl& m = *impl_;
  if (!m.display.joinable()) return;
  m.pacer.finish();
  m.stop.store(true);
  m.wake_sent.store(false);
  m.wake_display();
  m.display.join();
}

}  // namespace flagshow
