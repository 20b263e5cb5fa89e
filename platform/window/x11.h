// SPDX-License-Identifier: GPL-2.0-or-later
// The X11 details the window backend needs beyond what SDL offers.
//
// Xlib is called on SDL's own connection (the program links the libX11 SDL loads). Every
// function here does nothing (or answers false) when the window is not on X11.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/frames.h"

namespace flagshow::xlib {
class Image;
}

namespace flagshow::x11 {

// Asks the X server named by DISPLAY for a connection and waits up to `limit` for any answer,
// so that a server that accepts connections and never answers is found before Xlib waits on
// it for ever. problem() says, in a few words, why there is no X display to use: DISPLAY unset,
// an authority file that is not a regular file (Xlib would read a device such as /dev/zero for
// ever), no server at a local display or at a numeric address, a server that did not answer, or
// one that refused the connection (with its reason: a cookie it does not accept, say).
// Empty when it answered, and when it cannot be asked this way (a display name this does not
// parse, a host name that would need a lookup): SDL then tries. The connection stays open while
// the check lives: keep it until SDL has connected, so that the server, which resets when its
// last client leaves, does not reset in between.
class ServerCheck {
 public:
  explicit ServerCheck(std::chrono::milliseconds limit);
  ~ServerCheck();
  ServerCheck(const ServerCheck&) = delete;
  ServerCheck& operator=(const ServerCheck&) = delete;
  const std::string& problem() const { return problem_; }
  // The server accepted the connection and did not answer.
  bool silent() const { return silent_; }

 private:
  int fd_ = -1;
  std::string problem_;
  bool silent_ = false;
};

// Before SDL_Init: a failed request (a race over a window being removed, say) is ignored instead
// of Xlib's default of printing several lines and exiting from whichever thread met it.
void quiet_errors();
// Before SDL_Init: Xlib is made safe for calls from more than one thread (XInitThreads), so that
// the show's thread may put its frames on SDL's connection too.
void share_connection();
// After SDL_Init: a lost connection ends the process with one line on stderr and status 1 (the
// saver's, platform/xlib/image.h).
void end_on_display_loss();
// Whether the server offers direct rendering (DRI2, DRI3 or NVIDIA's GLX), without which OpenGL
// could only be drawn by the CPU. True when the window is not on X11 (nothing to tell).
bool direct_rendering(SDL_Window* w);
// Whether a window manager runs on w's screen (it names itself on the root window): only then
// does a window get a frame, whose size comes a moment after the window is shown. False when the
// window is not on X11.
bool window_manager(SDL_Window* w);
// After SDL_Init, before any window: true when the display is X11 and no window manager runs on
// its default screen, so that nobody would act on a fullscreen request (a kiosk started by
// xinit). Asks on a short connection of its own.
bool unmanaged_screen();
// The file descriptor of w's X connection; -1 when the window is not on X11.
int connection(SDL_Window* w);
// Whether events read from w's X connection wait in Xlib's queue (nothing is read here).
bool events_queued(SDL_Window* w);
// An image of our own in memory shared with the X server (an xlib::Image, platform/xlib/image.h),
// put straight onto a window: the pixels of a picture drawn at a place in the window, sent without
// waiting for the server (SDL's window surface waits for it after every update). The image always
// holds the whole picture as last drawn, so a rectangle the server reads late shows the same or
// newer pixels. make() and release() on the thread that drives SDL's video; the rest from one
// thread at a time (the window's presenting lock), after share_connection().
class SharedImage {
 public:
  SharedImage();
  ~SharedImage();
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;
  // An image w x h for window win, 32-bit RGB like SDL_PIXELFORMAT_RGB888; false (and nothing
  // kept) where the window is not on X11, not in that format, or the server shares no memory
  // with us. Replaces any image made before.
  bool make(SDL_Window* win, int w, int h);
  void release();
  bool ready() const;
  int width() const;
  int height() const;
  std::uint32_t* pixels();
  int pitch() const;  // in pixels
  // Puts the image's rectangles x, y, w, h at (left + x, top + y) in the window; flushed.
  void put(int left, int top, const SDL_Rect* rects, int count);

 private:
  std::unique_ptr<xlib::Image> image_;
  void* display_ = nullptr;
  unsigned long window_ = 0;
  void* gc_ = nullptr;
  std::vector<Area> areas_;  // put's, kept for their storage
};

// Calls on_destroyed (on the thread that pumps SDL's events) when another client destroys
// window w, which SDL never reports. Installs SDL's event filter.
void watch_destruction(SDL_Window* w, void (*on_destroyed)());
// After watch_destruction: calls on_resized(context) (on the same thread) when the size of w's
// screen changes (a monitor's mode set through RandR, say), which SDL does not follow for a
// monitor it has already.
void watch_screen(SDL_Window* w, void (*on_resized)(void*), void* context);
// The area of the monitor w is on, as the server has it now (RandR's monitors, the one under most
// of the window; the whole screen without them); empty (w 0) when the window is not on X11.
Area screen_bounds(SDL_Window* w);

}  // namespace flagshow::x11
