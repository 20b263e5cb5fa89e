// SPDX-License-Identifier: GPL-2.0-or-later
// Xlib helpers for the backends that draw with Xlib themselves: the saver on its own connection,
// and the window on SDL's where SDL's software renderer shows the picture on X11. Error handling
// that neither prints nor exits on a failed request, the one line for a lost connection, and a
// client-side image of 32-bit pixels put into a window, in shared memory (MIT-SHM) where the
// server can attach it.
//
// Dependencies: libX11, libXext.
#pragma once

#include <cstdint>
#include <span>

#include "platform/frames.h"
// Last: Xlib defines names such as None and Status as macros.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace flagshow::xlib {

// A failed request is noted (failed()) instead of Xlib's default of printing several lines and
// exiting from whichever thread met it.
void note_errors();
// A lost connection ends the process with one line on stderr (before anything held back there,
// platform/held_stderr.h) and status 1.
void end_on_display_loss();
// Both.
void handle_errors();
// Whether a request failed since the last clear_failure(). Sync first to see a request's answer.
bool failed();
void clear_failure();

// An image of a window's visual, in shared memory where the server attaches it (not one on
// another machine), otherwise, where allowed, sent whole with each put. The image holds the
// whole picture as last drawn. Use on one thread at a time.
class Image {
 public:
  Image() = default;
  ~Image() { release(); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A new image of w x h pixels for windows of `visual` and `depth` on d, black. False (and no
  // image kept) when Xlib cannot make one, or with `shared_only` where the server cannot share
  // its memory.
  bool make(Display* d, Visual* visual, int depth, int w, int h, bool shared_only = false);
  void release();
  bool ready() const { return image_ != nullptr; }
  bool shared() const { return shared_; }
  int width() const { return ready() ? image_->width : 0; }
  int height() const { return ready() ? image_->height : 0; }
  // The pixels: rows of stride() bytes, bits_per_pixel() each. Valid while ready().
  std::uint8_t* data() const { return reinterpret_cast<std::uint8_t*>(image_->data); }
  int stride() const { return image_->bytes_per_line; }
  int bits_per_pixel() const { return image_->bits_per_pixel; }
  bool lsb_first() const { return image_->byte_order == LSBFirst; }
  // Sends the image's rectangles to (left + x, top + y) in window `to`, one request each, and
  // flushes. Shared memory is read by the server later: pixels written again before it has
  // (XSync) may show already, which is harmless where they are only ever newer.
  void put(Window to, GC gc, std::span<const Area> rects, int left = 0, int top = 0);

 private:
  bool make_shared(int w, int h);

  Display* d_ = nullptr;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shared_ = false;
};

}  // namespace flagshow::xlib
