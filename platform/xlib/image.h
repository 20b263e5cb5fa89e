// SPDX-License-Identifier: GPL-2.0-or-later
// Xlib helpers for a backend that draws with Xlib itself: error handling that neither prints nor
// exits on a failed request, and a client-side image of 32-bit pixels put into a window, in
// shared memory (MIT-SHM) where the server can attach it.
//
// Dependencies: libX11, libXext.
#pragma once

#include <cstdint>

#include "platform/frames.h"
// Last: Xlib defines names such as None and Status as macros.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace flagshow::xlib {

// A failed request is noted (failed()) instead of Xlib's default of printing several lines and
// exiting; a lost connection ends the process with one line on stderr and status 1.
void handle_errors();
// Whether a request failed since the last clear_failure(). Sync first to see a request's answer.
bool failed();
void clear_failure();

// An image of the window's visual, in shared memory where the server attaches it (not one on
// another machine), otherwise sent whole with each put.
class Image {
 public:
  Image(Display* d, Visual* visual, int depth) : d_(d), visual_(visual), depth_(depth) {}
  ~Image() { release(); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A new image of w x h pixels, black. False when Xlib cannot make one.
  bool resize(int w, int h);
  // The pixels: rows of stride() bytes, bits_per_pixel() each. Valid after a resize that succeeded.
  std::uint8_t* data() const { return reinterpret_cast<std::uint8_t*>(image_->data); }
  int stride() const { return image_->bytes_per_line; }
  int bits_per_pixel() const { return image_->bits_per_pixel; }
  // Sends rectangle r of the image to the same place in window `to`. Before the pixels are
  // written again, XSync: the server may still be reading shared memory.
  void put(Window to, GC gc, const Area& r) const;

 private:
  void release();
  bool make_shared(int w, int h);

  Display* d_;
  Visual* visual_;
  int depth_;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shared_ = false;
};

}  // namespace flagshow::xlib
