// SPDX-License-Identifier: GPL-2.0-or-later
// Saver backend: the show drawn into an X11 window that someone else owns, as a screensaver.
//
// Platform: X11, through Xlib (MIT-SHM where the server offers it). The show draws into the root
// window or into a window given by its id (a screensaver daemon's, or the preview in its settings
// dialog), and owns no window of its own: no placement, title, icon, fullscreen or window keys.
// It runs on the pacing core (platform/pacer.h, platform/steady.h); at each refresh the picture
// changes by, the show's thread hands the frame to a display thread, which puts only the changed
// tiles into the window, scaled.
//
// The window: its size is followed (the display thread selects its structure events itself);
// when another client destroys it, the program ends at once with status 0. The picture keeps
// 4:3, centred on black, as large as fits (with integer_scale, whole multiples only, unless not
// even 1 fits); each window pixel shows the picture's pixel under its centre, so a whole multiple
// is exact and any size works, from a settings dialog's small preview to a 4K screen; made
// smaller than 640 x 480, each window pixel is the average of the picture's pixels under it.
//
// Keys never reach a saver: a key poll finds none, so the flags go round for ever, and a key wait
// answers itself (with Enter) once its picture is up.
//
// Ending: SIGINT, SIGTERM and SIGHUP end the program with the signal within moments, as in the
// window (platform/signals.h); a lost display connection with one line and status 1. After the
// show, finish() stops the display thread; when it does not end within 2 seconds (waiting on a
// server that stopped reading), the program ends with status 0 instead (platform/display_thread.h).
//
// Limitations: TrueColor visuals of 24 or 32 bits a pixel; the refreshes are taken as 60 Hz.
//
// Dependencies: libX11, libXext (through platform/xlib/image.h); POSIX threads.
#pragma once

#include <memory>

#include "platform/pacer.h"

namespace flagshow {

struct SaverOptions {
  unsigned long window = 0;    // the window to draw into; 0: the root window
  bool integer_scale = false;  // whole multiples only, black around
};

class SaverBackend : public PacedBackend<SaverBackend> {
 public:
  explicit SaverBackend(SaverOptions options);
  ~SaverBackend() override;
  SaverBackend(const SaverBackend&) = delete;
  SaverBackend& operator=(const SaverBackend&) = delete;

  // Connects and starts the display thread: false, with one line on stderr, when there is no
  // display or no such window, or its visual is not one this draws.
  bool open() override;
  void finish() override;

  struct Impl;

 private:
  friend PacedBackend;
  Pacer& pacer();
  std::unique_ptr<Impl> impl_;
};

}  // namespace flagshow
