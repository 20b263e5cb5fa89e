// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xlib/image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/held_stderr.h"

namespace flagshow::xlib {

namespace {

// Keeps a client-side picture and sends rectangles of it to a window. Image::make tries a shared
// memory segment first and falls back to ordinary memory unless told not to; shared_ records the
// outcome, and put() and release() follow it. Xlib reports a refused request later, through a
// handler common to the whole process, so make_shared() learns whether the server attached the
// segment by clearing an atomic flag, waiting for the server and reading the flag.
std::atomic<bool> request_failed{false};

int note_error(Display*, XErrorEvent*) {
  request_failed.store(true);
  return 0;
}

int on_display_lost(Display*) {
  release_stderr("flagshow: lost the connection to the display\n");
  // _exit skips exit handlers and static destructors, which could otherwise still use the dead
  // connection.
  _exit(1);
}

char* const kNoSegment = reinterpret_cast<char*>(-1);  // shmat's failure

}  // namespace

void note_errors() {
  XSetErrorHandler(note_error);
}

void end_on_display_loss() {
  XSetIOErrorHandler(on_display_lost);
}

void handle_errors() {
  note_errors();
  end_on_display_loss();
}

bool failed() {
  return request_failed.load();
}

void clear_failure() {
  request_failed.store(false);
}

void Image::release() {
  if (!image_) return;
  if (shared_) {
    XShmDetach(d_, &shm_);
    XSync(d_, False);  // the server is done with the segment before it goes
  }
  XDestroyImage(image_);  // frees the data too, or for shared memory just the structure
  // The address is read from shm_, which outlives the XImage just freed.
  if (shared_) shmdt(shm_.shmaddr);
  image_ = nullptr;
  shared_ = false;
}

bool Image::make_shared(int w, int h) {
  if (!XShmQueryExtension(d_)) return false;
  image_ = XShmCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shm_,
                           static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (!image_) return false;
  // The size comes from bytes_per_line, which includes any padding at the end of a row.
  shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * h, IPC_CREAT | 0600);
  shm_.shmaddr = shm_.shmid >= 0 ? static_cast<char*>(shmat(shm_.shmid, nullptr, 0)) : kNoSegment;
  if (shm_.shmaddr != kNoSegment) {
    image_->data = shm_.shmaddr;
    shm_.readOnly = False;
    // The server may refuse (one on another machine shares no memory with us): it says so in an
    // error, noted here whatever handler the connection's owner has set.
    auto previous = XSetErrorHandler(note_error);
    clear_failure();
    XShmAttach(d_, &shm_);
    // Waits until the server has handled the attach; without this the flag would be read before a
    // refusal could arrive.
    XSync(d_, False);
    shared_ = !failed();
    XSetErrorHandler(previous);
  }
  // Marked for removal at once, so a killed process leaves no segment behind, but after the sync,
  // since some systems refuse to attach a segment already marked.
  if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
  if (!shared_) {
    if (shm_.shmaddr != kNoSegment) shmdt(shm_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
  }
  return shared_;
}

bool Image::make(Display* d, Visual* visual, int depth, int w, int h, bool shared_only) {
  // Comes before d_ is replaced, since the old image must be detached on its own connection.
  release();
  if (w <= 0 || h <= 0) return false;
  d_ = d;
  visual_ = visual;
  depth_ = depth;
  if (!make_shared(w, h)) {
    if (shared_only) return false;
    // A stride of 0 lets Xlib work it out, so the structure is made first and its memory sized
    // from it.
    image_ = XCreateImage(d_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!image_) return false;
    image_->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image_->bytes_per_line) * h, 1));
    if (!image_->data) {
      XDestroyImage(image_);
      image_ = nullptr;
      return false;
    }
  }
  std::memset(image_->data, 0, static_cast<std::size_t>(image_->bytes_per_line) * h);
  return true;
}

void Image::put(Window to, GC gc, std::span<const Area> rects, int left, int top) {
  if (!image_ || rects.empty()) return;
  for (const Area& r : rects) {
    const auto w = static_cast<unsigned>(r.w), h = static_cast<unsigned>(r.h);
    if (shared_)
      XShmPutImage(d_, to, gc, image_, r.x, r.y, left + r.x, top + r.y, w, h, False);
    else
      XPutImage(d_, to, gc, image_, r.x, r.y, left + r.x, top + r.y, w, h);
  }
  XFlush(d_);
}

}  // namespace flagshow::xlib
