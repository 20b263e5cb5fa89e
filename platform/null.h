// SPDX-License-Identifier: GPL-2.0-or-later
// Null backend: the show with nothing to show it on, and the template a new backend starts from.
//
// Platform: any; no display, no keyboard, no real clock. open() always succeeds, frames go
// nowhere, and the clock is virtual: a sleep moves it on to the instant asked for at once, so a
// run costs only its drawing. It serves the icon tool, the fuzzer and tests that need an opened
// surface and nothing else.
//
// Limitations: no key ever comes. take_key() returns -1 at once, which is no key code (those are
// 0-255): 0 would be the first half of a two-code key and would have a caller wait for a second
// code, and blocking would hang a tool for ever. Code that must play the show up to its end wants
// the headless backend's scripted keys instead.
//
// Dependencies: the platform core only.
//
// A new backend is one file like this one, on the core's pacing (platform/pacer.h): the show runs
// in its own time on the display clock (platform/displayclock.h, DisplayClock), which decides when
// to sleep and when a refresh shows a picture; the backend only says how. Its Pacer::Platform
// (SteadyPlatform, platform/steady.h, for a native program: the monotonic clock, clock_nanosleep,
// keys pressed on another thread) gives four things:
//   - sleep until an instant (an absolute deadline; late, never early);
//   - wait for a key, and hand over the keys that arrived by an instant, each stamped with its
//     arrival (SteadyPlatform::press, from the thread that reads the keyboard; key codes:
//     platform/keycodes.h);
//   - present: Changes (platform/frames.h) says which tiles differ from the last picture, and
//     only those are sent (FrameSlots hands frames to a drawing thread, if there is one);
//   - its clock.
// The backend derives from PacedBackend (platform/pacer.h), which makes the Backend's blocking
// calls the Pacer's, as every backend on a screen does (the window, the page, the saver), and
// adds two of its own: open() opens the surface (a window, a canvas), finish() closes it once the
// show has returned. Hand an instance to the Context before the show calls initgraph.
#pragma once

#include "platform/backend.h"
#include "platform/frames.h"
#include "platform/pacer.h"

namespace flagshow {

class NullBackend : public PacedBackend<NullBackend> {
 public:
  bool open() override;
  void finish() override;

 private:
  friend PacedBackend;
  Pacer& pacer() { return pacer_; }

  // The platform: a virtual clock, a screen that takes only the changes, no keyboard.
  struct Nothing : Pacer::Platform {
    Pacer::ns now() override;
    Woke sleep_until(Pacer::ns at) override;
    std::optional<Pacer::ns> wait_key() override;
    void take_keys(Pacer::ns cutoff, KeyQueue& into) override;
    void present(const Surface& s) override;

    Pacer::ns clock{0};
    Changes changes;
  };

  Nothing platform_;
  Pacer pacer_{platform_};
};

}  // namespace flagshow
