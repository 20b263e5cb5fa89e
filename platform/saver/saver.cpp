// SPDX-License-Identifier: GPL-2.0-or-later
// The saver backend: the show's side on the pacing core, and a display thread that follows the
// window and puts the changed tiles into it, scaled.
#include "platform/saver/saver.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/answering.h"
#include "platform/display_thread.h"
#include "platform/frames.h"
#include "platform/geometry.h"
#include "platform/pixels.h"
#include "platform/signals.h"
#include "platform/xlib/image.h"  // last: Xlib defines names such as None and Status as macros

namespace flagshow {

namespace {

using namespace std::chrono_literals;

// How long the end waits for the display thread.
constexpr auto kStopTime = 2s;

// Says why the saver cannot be shown; false.
bool refuse(const std::string& why) {
  std::fputs(("flagshow: cannot show the saver: " + why + "\n").c_str(), stderr);
  return false;
}

}  // namespace

// The show's thread: no key ever comes, and a key wait answers itself with Enter.
struct SaverBackend::Impl : SelfAnsweringPlatform {
  explicit Impl(SaverOptions o) : options(o) {}

  void present(const Surface& s) override { display.publish(s); }
  void nudge() {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = write(wake[1], &c, 1);  // a full pipe wakes it already
  }

  bool connect();
  bool resize(int width, int height);
  void put(const std::vector<Area>& rects);
  void run();

  SaverOptions options;
  Pacer pacer{*this};
  int wake[2] = {-1, -1};  // a pipe: the show's thread wakes the display thread
  DisplayThread display{[this] { nudge(); }};
  FrameSlots& frames = display.frames();
  Changes changes{16};

  // The display thread's, once open() has connected.
  Display* d = nullptr;
  Window target = 0;
  GC gc = nullptr;
  PixelMasks masks;
  Visual* visual = nullptr;
  int depth = 0;
  xlib::Image image;
  ScaledPicture picture;
  std::vector<Area> out;  // put's rectangles, kept for their storage
  int w = 0, h = 0;
};

// Opens the display and the window, and checks that this can draw into it.
bool SaverBackend::Impl::connect() {
  const char* name = std::getenv("DISPLAY");
  d = XOpenDisplay(nullptr);
  if (!d) return refuse(std::string("cannot open the display ") + (name ? name : "(DISPLAY is not set)"));
  xlib::handle_errors();
  target = options.window ? options.window : DefaultRootWindow(d);
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", target);
  XWindowAttributes a{};
  xlib::clear_failure();
  // Selected before the size is read, so that no later change is missed.
  XSelectInput(d, target, StructureNotifyMask | ExposureMask);
  if (!XGetWindowAttributes(d, target, &a) || xlib::failed())
    return refuse(std::string("there is no window ") + id + " on the display");
  if (a.c_class == InputOnly)
    return refuse(std::string("window ") + id +
                  " is an InputOnly window: it takes input and has no pixels to show");
  if (a.visual->c_class != TrueColor || (a.depth != 24 && a.depth != 32))
    return refuse(std::string("window ") + id + " is not of 24-bit TrueColor");
  masks = PixelMasks{static_cast<std::uint32_t>(a.visual->red_mask),
                     static_cast<std::uint32_t>(a.visual->green_mask),
                     static_cast<std::uint32_t>(a.visual->blue_mask)};
  gc = XCreateGC(d, target, 0, nullptr);
  visual = a.visual;
  depth = a.depth;
  if (!resize(a.width, a.height) || image.bits_per_pixel() != 32)
    return refuse("the display does not take 32-bit pixels");
  return true;
}

// A new image of the window's size, black, and where the picture goes in it.
bool SaverBackend::Impl::resize(int width, int height) {
  w = std::max(1, width);
  h = std::max(1, height);
  picture.place(w, h, place_picture(w, h, options.integer_scale).dst);
  return image.make(d, visual, depth, w, h);
}

// Puts the picture's rectangles of the front frame into the window, scaled.
void SaverBackend::Impl::put(const std::vector<Area>& rects) {
  const Frame& f = frames.front();
  out.clear();
  for (const Area& r : rects) {
    const Area a = picture.draw(f.pixels.data(), f.palette, masks, r, image.data(), image.stride());
    if (a.w > 0 && a.h > 0) out.push_back(a);
  }
  image.put(target, gc, out);
}

// The display thread: the window's events, and each frame the show hands over.
void SaverBackend::Impl::run() {
  pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake[0], POLLIN, 0}};
  bool whole = true;  // the whole window to be drawn again: new, resized or exposed
  while (!display.stopping()) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
      if (ev.type == DestroyNotify && ev.xdestroywindow.window == target) {
        std::fflush(nullptr);  // the window is gone: the saver's work is done
        _exit(0);
      }
      if (ev.type == ConfigureNotify && ev.xconfigure.window == target &&
          (ev.xconfigure.width != w || ev.xconfigure.height != h)) {
        if (!resize(ev.xconfigure.width, ev.xconfigure.height)) {
          refuse("no image of the window's new size");
          _exit(1);
        }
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
      put({Area{0, 0, kWidth, kHeight}});
      image.put(target, gc, std::vector<Area>{Area{0, 0, w, h}});  // the black around the picture too
    } else if (changed) {
      put(changes.rects());
    }
    if (whole || changed) {
      XSync(d, False);  // the server has read the shared image before it is written again
      whole = false;
      continue;
    }
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & POLLIN) {
      char buf[64];
      [[maybe_unused]] const ssize_t n = read(wake[0], buf, sizeof buf);
      display.took_wake();
    }
  }
}

SaverBackend::SaverBackend(SaverOptions options) : impl_(std::make_unique<Impl>(options)) {}

SaverBackend::~SaverBackend() {
  finish();
}

Pacer& SaverBackend::pacer() {
  return impl_->pacer;
}

bool SaverBackend::open() {
  Impl& m = *impl_;
  if (m.display.running()) return true;
  static std::once_flag prepared;
  std::call_once(prepared, end_on_signals_in_a_thread);
  if (!m.connect()) return false;
  if (pipe2(m.wake, O_CLOEXEC | O_NONBLOCK) != 0) return refuse("no pipe");
  m.display.start([&m] { m.run(); });
  return true;
}

void SaverBackend::finish() {
  Impl& m = *impl_;
  if (!m.display.running()) return;
  m.pacer.finish();
  // A display thread that does not end within the bound (waiting in XSync on a server that no
  // longer reads) ends the program here, status 0, as the window's does.
  m.display.finish(kStopTime);
}

}  // namespace flagshow
