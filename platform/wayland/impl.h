// SPDX-License-Identifier: GPL-2.0-or-later
// The Wayland backend's state, shared by its files: wayland.cpp (the backend, the show's side,
// start-up and the display thread's loop), shell.cpp (the window: libdecor's frame, its
// configuration, fullscreen, outputs and their scales, keeping the screen awake), present.cpp
// (the shared-memory buffers, the changed tiles drawn and committed with damage, the frame
// callbacks and presentation times) and input.cpp (the seat: keys through xkbcommon, the
// pointer hidden while still).
#pragma once

#include <libdecor.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/display_thread.h"
#include "platform/frames.h"
#include "platform/pacer.h"
#include "platform/pixels.h"
#include "platform/start_answer.h"
#include "platform/steady.h"
#include "platform/wayland/wayland.h"

struct wp_presentation;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace flagshow {

struct WaylandBackend::Impl {
  using Time = std::chrono::steady_clock::time_point;

  // The show's thread: presents by publishing, and keeps its refreshes on the compositor's.
  struct ShowSide : SteadyPlatform {
    explicit ShowSide(Impl& m) : impl(m) {}
    Woke sleep_until(Pacer::ns at) override;
    void present(const Surface& s) override { impl.display.publish(s); }
    Impl& impl;
  };

  explicit Impl(WindowOptions o) : options(std::move(o)) {}

  WindowOptions options;
  ShowSide show_side{*this};
  Pacer pacer{show_side};
  int wake_fd = -1;  // an eventfd: the show's thread wakes the display thread
  DisplayThread display{[this] { nudge(); }};
  FrameSlots& frames = display.frames();
  // The compositor's last presentation (nanoseconds on the monotonic clock) and its refresh
  // period, for the show's thread; 0 until known.
  std::atomic<std::int64_t> presented_at{0};
  std::atomic<std::int64_t> presented_period{0};

  // open()'s answer from the display thread.
  StartAnswer started;
  std::string failure;
  std::chrono::nanoseconds refresh_period{16'666'667};

  // The display thread's, from here on.
  wl_display* d = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  wp_presentation* presentation = nullptr;
  clockid_t presentation_clock = CLOCK_MONOTONIC;
  zwp_idle_inhibit_manager_v1* idle_manager = nullptr;
  zwp_idle_inhibitor_v1* inhibitor = nullptr;
  struct Output {
    wl_output* output = nullptr;
    std::uint32_t name = 0;
    int scale = 1;
    int width = 0, height = 0;  // the current mode, in device pixels
    int millihertz = 0;
    bool entered = false;  // the window is on it
  };
  std::vector<Output> outputs;

  // The window: its surface, libdecor's frame around it, its logical size and scale.
  wl_surface* surface = nullptr;
  libdecor* decor = nullptr;
  libdecor_frame* frame = nullptr;
  bool configured = false;
  bool fullscreen = false;    // as the compositor last configured it
  int width = 0, height = 0;  // logical
  int scale = 1;
  Area opening{};  // the windowed size asked for, logical

  // Presenting. Buffers of the window's device pixels, each one behind the newest by the
  // rectangles drawn into the others since it was last drawn into.
  struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    int w = 0, h = 0, stride = 0;
    bool busy = false;  // the compositor holds it
    bool whole = true;  // to be drawn whole
    std::vector<Area> behind;
  };
  std::array<Buffer, 3> buffers;
  ScaledPicture picture;
  Area whole_at{};  // at a whole multiple: where the picture starts (x, y) and the multiple (w); else w 0
  Changes changes{16};
  bool redraw = true;                 // the picture to be drawn whole: new, resized, rescaled
  wl_callback* frame_done = nullptr;  // the first picture's frame callback, until it comes
  bool first_shown = false;           // the first picture's frame callback came
  std::int64_t last_presented = 0, measured_period = 0;  // presented()'s
  Buffer* newest = nullptr;                              // the one drawn into last
  std::vector<Area> drawn;                               // present()'s rectangles, kept for their storage

  // Input.
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* key_state = nullptr;
  std::vector<int> codes;
  std::uint32_t repeat_key = 0;  // the key that repeats while held (evdev code + 8), 0: none
  Time repeat_at{};
  std::chrono::milliseconds repeat_delay{600}, repeat_interval{40};  // 0 interval: no repeat
  std::uint32_t pointer_serial = 0;  // the last enter's, which set_cursor needs
  bool pointer_over = false;
  bool cursor_shown = true;
  Time hide_cursor_at{};
  wl_cursor_theme* cursor_theme = nullptr;
  int cursor_theme_scale = 0;
  wl_surface* cursor_surface = nullptr;
  static constexpr std::chrono::milliseconds kCursorStill{2000};

  // wayland.cpp
  void run();
  bool create();
  void nudge();
  void loop();
  bool dispatch(int timeout_ms, bool* woken = nullptr);
  bool roundtrip(Time deadline);
  bool wait_for(Time deadline, bool (*ready)(const Impl&));
  [[noreturn]] void lost();
  void teardown(bool answering);
  // shell.cpp
  bool bind(wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version);
  void unbind(std::uint32_t name);
  bool make_window(Time deadline);
  void configure(libdecor_configuration* c);
  void toggle_fullscreen();
  void follow_scale();
  const Output* output_of_window() const;
  // present.cpp
  void present();
  Buffer* free_buffer();
  bool make_buffer(Buffer& b, int w, int h);
  void drop_buffer(Buffer& b);
  Area draw(const Frame& f, const Area& r, Buffer& b);
  void commit(Buffer& b, const std::vector<Area>& damage);
  void presented(std::int64_t at, std::int64_t refresh, bool vsync);
  // input.cpp
  void seat_capabilities(std::uint32_t caps);
  void keymap_from(int fd, std::uint32_t size);
  void key(std::uint32_t code, bool pressed, bool repeat);
  void pointer_moved();
  void show_cursor(bool show);
  int timeout_ms() const;
  void timers();
};

}  // namespace flagshow
