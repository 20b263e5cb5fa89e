// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows backend's state, shared by its files: backend.cpp (the show's side: publishing,
// the compositor's refreshes, start and end) and display.cpp (the display thread: the window,
// its messages, presenting).
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/answering.h"
#include "platform/display_thread.h"
#include "platform/frames.h"
#include "platform/pixels.h"
#include "platform/steady.h"
#include "platform/windows/backend.h"

namespace flagshow::win {

// What the show's thread posts to the window: a frame was published, or the show is over (the
// display thread is stopping).
constexpr UINT kWakeMessage = WM_APP + 1;

struct WinBackend::Impl {
  explicit Impl(WinOptions o) : options(o) {}

  // The show's platform for the pacer: the monotonic clock and its sleeps on a high-resolution
  // timer, put on the compositor's refreshes, and frames published to the display thread; keys
  // from the display thread (SteadyPlatform::press), or, as a screensaver, none, and a key wait
  // that answers itself (SelfAnsweringPlatform).
  template <class Keys>
  struct ShowSide final : Keys {
    explicit ShowSide(DisplayThread& d) : display(d) {}
    Pacer::Platform::Woke sleep_until(Pacer::ns at) override { return sleep_on_blanks(*this, at); }
    void present(const Surface& s) override { display.publish(s); }
    DisplayThread& display;
  };
  static Pacer::Platform::Woke sleep_on_blanks(SteadyPlatform& clock, Pacer::ns at);
  static std::unique_ptr<SteadyPlatform> show_side_for(const WinOptions& o, DisplayThread& d);

  bool saver() const { return options.mode == WinOptions::Mode::Saver; }
  bool preview() const { return options.mode == WinOptions::Mode::Preview; }
  bool keys_reach_show() const { return options.mode == WinOptions::Mode::Window; }

  WinOptions options;
  std::atomic<HWND> window{nullptr};
  // The display thread, woken by a message to the window (which a modal loop, a window being
  // moved or resized, dispatches too).
  DisplayThread display{[this] { PostMessageW(window.load(), kWakeMessage, 0, 0); }};
  std::unique_ptr<SteadyPlatform> show_side = show_side_for(options, display);
  Pacer pacer{*show_side};

  // open()'s answer from the display thread.
  std::mutex start_mu;
  std::condition_variable start_cv;
  enum class Start { Pending, Opened, Failed } start = Start::Pending;
  std::string failure;
  std::chrono::nanoseconds refresh_period{16'666'667};

  // display.cpp, the display thread.
  void run();
  bool create();
  void answer(Start s);
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  bool key(UINT msg, WPARAM wp, LPARAM lp);
  bool saver_input(UINT msg, WPARAM wp);
  void resize(int width, int height);
  void present();
  void put(const std::vector<Area>& rects);
  void paint();
  void toggle_fullscreen();
  void fit_to_monitor();
  void release_image();

  // The display thread's.
  HDC memory = nullptr;  // the image's device context
  HBITMAP image = nullptr, old_bitmap = nullptr;
  std::uint8_t* bits = nullptr;  // its pixels, top row first, 0x00RRGGBB
  int w = 0, h = 0;
  ScaledPicture picture;
  Changes changes{16};
  std::vector<Area> out;  // put's rectangles, kept for their storage
  std::vector<int> codes;
  bool composited = false;  // DWM composes the desktop: each frame waits for its composition
  bool fullscreen = false;
  LONG_PTR windowed_style = 0;
  WINDOWPLACEMENT windowed{};
  POINT mouse_at{};  // the saver: where the pointer was at the first move message
  bool mouse_seen = false;
};

// Ends the program at once with `status`, wherever the show is; what was written to the
// standard streams goes out first.
[[noreturn]] void end_now(int status);

}  // namespace flagshow::win
