// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/null.h"

#include <algorithm>

namespace flagshow {

// A real backend connects to its display here and creates what shows the 640 x 480 picture (a
// window, a canvas), starting any thread it needs (one that reads the keyboard). It returns
// false, after saying why on stderr, when there is nothing to show the picture on: the show then
// prints its failure message and ends. It may be called again after it succeeded, and must then
// return true and change nothing. Once open, it sets the Pacer's refresh period to the display's.
bool NullBackend::open() {
  return true;
}

// The blocking calls (now, frame, pause_until, key_waiting, take_key) are PacedBackend's: the
// Pacer's, which calls the platform below.

// A real backend lets the Pacer sleep out the show's last pause, then closes what open() opened.
// It must not hang on a display that stopped answering.
void NullBackend::finish() {
  pacer_.finish();
}

// The platform. A real one reads its monotonic clock here.
Pacer::ns NullBackend::Nothing::now() {
  return clock;
}

// A real one sleeps until `at` (one absolute deadline) and says when it woke; one that can see
// the display's refreshes (an animation frame, a vsync) says so, with their period.
Pacer::Platform::Woke NullBackend::Nothing::sleep_until(Pacer::ns at) {
  clock = std::max(clock, at);
  return Woke{clock};
}

// A real one blocks until a key has arrived and returns its arrival instant.
std::optional<Pacer::ns> NullBackend::Nothing::wait_key() {
  return std::nullopt;
}

// A real one pushes the keys that arrived by `cutoff` onto `into`.
void NullBackend::Nothing::take_keys(Pacer::ns /*cutoff*/, KeyQueue& /*into*/) {}

// A real one converts the changed tiles (changes.rects(), or changes.tiles()) to its pixels with
// the shown colours (to8bit(s.shown_palette())) and sends only those. It must not keep `s`.
void NullBackend::Nothing::present(const Surface& s) {
  changes.track(s);
}

}  // namespace flagshow
