// SPDX-License-Identifier: GPL-2.0-or-later
// Wayland backend: the show in a native Wayland window, drawn by a display thread.
//
// Platform: Wayland compositors with xdg-shell (GNOME, KDE, weston, wlroots' kiosks such as
// cage), through libwayland-client, with libdecor for the window's frame: no GPU and no SDL. It
// runs on the pacing core (platform/pacer.h, platform/steady.h) and the core's display thread
// (platform/display_thread.h), as the saver does: at each refresh the picture changes by, the
// show's thread hands the frame over and wakes the display thread, which draws the parts that
// changed into a shared-memory buffer (scaled), attaches it with damage for those rectangles
// alone and commits at once. The compositor's presentation times (wp_presentation) put the
// show's refreshes on the compositor's own, so every picture is shown at the repaint after it is
// handed over, the first as the others. A third thread takes the ending signals.
//
// The window: app id "io.github.flagshow" (the desktop file's name, so that docks match them),
// titled "flagshow", decorated by libdecor (by the compositor where it offers server-side
// decorations). It opens at the largest whole multiple of 640 x 480 that fits its output with
// room for a panel and a title bar (or at the WindowOptions scale, clamped to that), or
// fullscreen. Sizes are logical; the buffers are of device pixels at the output's scale
// (wl_surface.set_buffer_scale), so the picture is exact at whole multiples of device pixels.
// F11 and Alt+Enter switch fullscreen; the picture keeps 4:3 on black where place_picture puts
// it, as on X11. The screen is kept awake while the show plays (zwp_idle_inhibit_manager_v1),
// and the pointer is hidden over the picture after two seconds without motion, shown again when it
// moves. Keys: platform/wayland/keys.h, the same codes as the X11 window's.
//
// Starting: no compositor at WAYLAND_DISPLAY, one that lacks what the window needs, or one that
// does not answer within 5 seconds: open() prints "flagshow: cannot open a window: " and why,
// and returns false. It returns once the first (black) picture is on the screen, so that the
// show's first picture comes at the refresh it is handed over for.
//
// Ending: the window closed ends the program with status 0 at once; the compositor gone, with
// "flagshow: lost the connection to the display" and status 1; SIGINT, SIGTERM and SIGHUP with
// the signal. After the show, finish() closes the window; when the compositor does not answer
// within 2 seconds, it ends the process with status 0 instead.
//
// Limitations: no icon (the protocol for one, xdg-toplevel-icon, is not in this release of
// wayland-protocols; the desktop file's icon is what docks show); fractional scales are drawn at
// the next whole scale and left to the compositor.
//
// Dependencies: libwayland-client, libwayland-cursor, libxkbcommon, libdecor; POSIX threads.
#pragma once

#include <memory>

#include "platform/pacer.h"
#include "platform/window/window.h"

namespace flagshow {

// Whether the window should be a native Wayland one: SDL_VIDEODRIVER=wayland says so, any other
// SDL_VIDEODRIVER (x11, say) says no; otherwise whether the session is a Wayland one
// (WAYLAND_DISPLAY set), with an X server (Xwayland) beside it or not: measured under the same
// compositor, the native window and the compositor took less CPU between them than the X11 window,
// Xwayland and the compositor.
bool wayland_wanted();

class WaylandBackend : public PacedBackend<WaylandBackend> {
 public:
  explicit WaylandBackend(WindowOptions options);
  ~WaylandBackend() override;
  WaylandBackend(const WaylandBackend&) = delete;
  WaylandBackend& operator=(const WaylandBackend&) = delete;

  // Connects and starts the display thread: false, with one line on stderr, when no window
  // could be opened (see Starting above).
  bool open() override;
  void finish() override;

  struct Impl;

 private:
  friend PacedBackend;
  Pacer& pacer();
  std::unique_ptr<Impl> impl_;
};

}  // namespace flagshow
