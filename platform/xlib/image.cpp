// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xlib/image.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace flagshow::xlib {

namespace {

std::atomic<bool> request_failed{false};

int note_error(Display*, XErrorEvent*) {
  request_failed.store(true);
  return 0;
}

int end_on_lost_display(Display*) {
  std::fputs("flagshow: lost the connection to the display\n", stderr);
  _exit(1);
}

char* const kNoSegment = reinterpret_cast<char*>(-1);  // shmat's failure

}  // namespace

void handle_errors() {
  XSetErrorHandler(note_error);
  XSetIOErrorHandler(end_on_lost_display);
}

bool failed() {
  return request_failed.load();
}

void clear_failure() {
  request_failed.store(false);
}

void Image::release() {
  if (!image_) return;
  if (shared_) XShmDetach(d_, &shm_);
  XDestroyImage(image_);  // frees the data too, or for shared memory just the structure
  if (shared_) shmdt(shm_.shmaddr);
  image_ = nullptr;
  shared_ = false;
}

bool Image::make_shared(int w, int h) {
  if (!XShmQueryExtension(d_)) return false;
  image_ = XShmCreateImage(d_, visual_, depth_, ZPixmap, nullptr, &shm_, w, h);
  if (!image_) return false;
  shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * h, IPC_CREAT | 0600);
  shm_.shmaddr = shm_.shmid >= 0 ? static_cast<char*>(shmat(shm_.shmid, nullptr, 0)) : kNoSegment;
  clear_failure();
  if (shm_.shmaddr != kNoSegment) {
    image_->data = shm_.shmaddr;
    shm_.readOnly = False;
    XShmAttach(d_, &shm_);
    XSync(d_, False);
    shared_ = !failed();  // a server on another machine cannot attach it
  }
  if (shm_.shmid >= 0) shmctl(shm_.shmid, IPC_RMID, nullptr);  // gone once both sides detach
  if (!shared_) {
    if (shm_.shmaddr != kNoSegment) shmdt(shm_.shmaddr);
    image_->data = nullptr;
    XDestroyImage(image_);
    image_ = nullptr;
  }
  return shared_;
}

bool Image::resize(int w, int h) {
  release();
  if (!make_shared(w, h)) {
    image_ = XCreateImage(d_, visual_, depth_, ZPixmap, 0, nullptr, w, h, 32, 0);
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

void Image::put(Window to, GC gc, const Area& r) const {
  if (shared_)
    XShmPutImage(d_, to, gc, image_, r.x, r.y, r.x, r.y, r.w, r.h, False);
  else
    XPutImage(d_, to, gc, image_, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
}

}  // namespace flagshow::xlib
