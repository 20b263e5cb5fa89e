// SPDX-License-Identifier: GPL-2.0-or-later
// Window backend: the show in a desktop window, drawn by a display thread.
//
// Platform: Linux desktops on X11 (a Wayland session has a window of its own, platform/wayland/,
// unless X11 is asked for). The show keeps the main thread; open() starts a display thread that owns every
// SDL call: it creates the window, pumps its events, turns key presses into PC key codes on a bounded queue
// and presents the newest published frame at the display's refresh rate. The show publishes a frame at each
// refresh its picture changes by, copying what was drawn since into a triple buffer, so it never waits for
// the display and presenting never lengthens a pause. The display thread sends only what changed since the
// last frame, at most once per refresh, and nothing while the picture is still; on X11, once that went into
// the window's shared image, the show's thread puts the next changes there itself while the display thread
// sleeps. A third thread takes the ending signals and nothing else.
//
// Drawing: the GPU's renderer where the server offers direct rendering; elsewhere (Xvfb, remote
// and most virtual displays, where OpenGL would be drawn on the CPU) SDL's software renderer,
// writing straight into the window's shared-memory image, without loading any GL driver.
//
// The window is titled "flagshow", carries the icon it is given, and opens centred on the screen
// under the pointer at the largest whole multiple of 640 x 480 that fits the usable area with the
// window manager's frame (or at the WindowOptions scale, clamped to that; or, when not even 1
// fits, at the largest 4:3 size that does), or fullscreen; once the frame is known, a window that
// must be shrunk or moved to fit with it is centred in the usable area. It can be resized and
// maximised, and F11 or Alt+Enter switches desktop fullscreen (on an X screen with no window
// manager, as a kiosk started by xinit has, the window itself covers the screen from 0,0 and
// goes back to its opening size and place); the picture keeps 4:3 with black
// bars in the renderer's own pixels, so it stays sharp on HiDPI screens. Whole multiples are drawn with
// nearest-neighbour sampling; other sizes go through the whole multiple below and one linear step
// (or, with integer_scale, the picture stays at the whole multiple). Key codes: keys.h.
//
// Starting: with no display, one that refuses or does not answer within 5 seconds (asked before
// SDL connects, so no thread is left waiting on it), no X server at DISPLAY, an X authority file
// that is a device or FIFO (which Xlib would read for ever), or a video driver that shows nothing (SDL's
// dummy and offscreen), open() prints "flagshow: cannot open a window: " and the reason on stderr
// and returns false. What the libraries print while the window starts is held until then and
// follows that line (or follows at once, when the window opened).
//
// Ending: closing the window (or Alt+F4 that no window manager took), or another client
// destroying it, ends the program with status 0 at once, wherever the show is. SIGINT, SIGTERM
// and SIGHUP end it with the signal (a shell shows 130, 143 and 129) within moments in every
// state, also while the display hangs; a signal that was ignored when the program started stays
// ignored. A lost X connection ends it with a one-line message and status 1. The process just
// ends, which removes the window; the show's thread is never unwound. After the show, finish()
// closes the window; when the display does not answer within 2 seconds, it ends the process with
// status 0 instead.
//
// Limitations: one window per process; SDL runs on the display thread, which X11 and Wayland
// allow but macOS does not. From open() on, SIGINT, SIGTERM and SIGHUP stay blocked in every
// thread but the signal thread, and SIGPIPE is ignored (a closed stderr or a broken display
// connection fails a write instead of killing the program). Keys outside ASCII text, the
// function, cursor and editing keys, Enter, Escape, Backspace, Tab, Ctrl+letter and Alt+letter
// give no code. Fitting the frame in the screen needs the frame's size from an X11 window
// manager; on Wayland the compositor places the window.
//
// Dependencies: SDL2 (and the X11 headers it brings); POSIX threads, signals and sockets; libX11
// and libXau only as SDL itself loads them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pacer.h"

namespace flagshow {

// How the window opens. The defaults are a window at the largest whole multiple that fits.
struct WindowOptions {
  bool fullscreen = false;     // start in desktop fullscreen
  int scale = 0;               // start at scale x 640 x 480, clamped to what fits; 0: the largest
  bool integer_scale = false;  // whole multiples only when resized, black bars around
  int icon_size = 0;           // icon_rgba holds icon_size x icon_size RGBA pixels; 0: no icon
  std::vector<std::uint8_t> icon_rgba;
};

class WindowBackend : public PacedBackend<WindowBackend> {
 public:
  WindowBackend() : WindowBackend(WindowOptions{}) {}
  explicit WindowBackend(WindowOptions options);
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  // Starts the display thread and waits for its answer: false when no window could be opened.
  // The blocking calls are the pacer's (PacedBackend), on the monotonic clock (CLOCK_MONOTONIC).
  bool open() override;
  // The show has returned: closes the window and stops the display thread (see Ending above).
  void finish() override;

  struct Impl;

 private:
  friend PacedBackend;
  Pacer& pacer();
  std::unique_ptr<Impl> impl_;
};

}  // namespace flagshow
