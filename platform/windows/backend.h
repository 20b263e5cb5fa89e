// SPDX-License-Identifier: GPL-2.0-or-later
// Windows backend: the show in a Win32 window, as a desktop program, a screensaver or the preview
// in Windows' Screen Saver Settings.
//
// Platform: Windows 7 and later (and Wine), through user32, gdi32 and dwmapi only. The show keeps
// the main thread; open() starts a display thread that owns the window: it creates it, runs its
// message loop, turns key messages into PC key codes (keys.h) and puts each frame the show
// publishes into the window. The show runs on the pacing core (platform/pacer.h) on the monotonic
// clock, and at each refresh its picture changes by it publishes a frame (the spans drawn since)
// into the core's FrameSlots and posts the display thread one message; that thread scales only
// the changed tiles (Changes, ScaledPicture) into a DIB section of the window's size and copies
// those rectangles to the window. Where the desktop is composited, the pauses' refreshes are the
// compositor's (the last vertical blank and the period DWM reports), and after each frame the
// display thread waits for the composition that shows it (DwmFlush), so no two frames are put in
// one refresh. The refresh period is the display's (DWM's, else the monitor's mode, else 60 Hz).
//
// The program is per-monitor DPI aware (its manifest): sizes are device pixels, so a whole
// multiple of 640 x 480 is exact on any screen. The window is titled "flagshow", opens centred in
// the work area of the monitor under the pointer at the largest whole multiple that fits with its
// frame (or at WinOptions' scale, clamped; or the largest 4:3 size that fits), or fullscreen. It
// can be resized and maximised; F11 or Alt+Enter switches borderless fullscreen on the monitor
// it is on and back. The picture keeps 4:3 on black, as large as fits (whole multiples only with
// integer_scale); each window pixel shows the picture's pixel under its centre.
//
// As a screensaver (Mode::Saver) a topmost borderless window covers every monitor, the picture on
// the primary one, without a cursor; a key, a click, a mouse move of more than a few pixels or
// another program taking the foreground ends the program with status 0. No key reaches the show:
// a key poll finds none, and a key wait answers itself once its picture is up. As a preview
// (Mode::Preview) the show draws into a child window of the given window, at its size, and ends
// when that window goes.
//
// Ending: closing the window (its close button, Alt+F4) ends the program at once with status 0,
// wherever the show is. After the show, finish() closes the window; when the display thread does
// not answer within 2 seconds, it ends the process with status 0 instead.
//
// Limitations: one window per process. Keys outside ASCII text, the named keys, Ctrl+letter and
// Alt+letter give no code (keys.h).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/pacer.h"

namespace flagshow::win {

struct WinOptions {
  enum class Mode { Window, Saver, Preview };
  Mode mode = Mode::Window;
  bool fullscreen = false;     // start fullscreen (the window only)
  int scale = 0;               // start at scale x 640 x 480, clamped to what fits; 0: the largest
  bool integer_scale = false;  // whole multiples only, black around
  std::uintptr_t parent = 0;   // the preview's window (an HWND)
};

class WinBackend : public PacedBackend<WinBackend> {
 public:
  explicit WinBackend(WinOptions options);
  ~WinBackend() override;
  WinBackend(const WinBackend&) = delete;
  WinBackend& operator=(const WinBackend&) = delete;

  // Starts the display thread and waits for its answer: false, after one line on stderr, when no
  // window could be made.
  bool open() override;
  // The show has returned: lets the last pause run out, closes the window, stops the thread.
  void finish() override;

  struct Impl;

 private:
  friend PacedBackend;
  Pacer& pacer();
  std::unique_ptr<Impl> impl_;
};

}  // namespace flagshow::win
