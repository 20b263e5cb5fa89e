#include "platform/null.h"

#include <algorithm>

namespace flagshow {

// A real backend connects to its display here and creates what shows the 640 x 480 picture (a
// window, a canvas), starting any thread it needs. It returns false, after saying why on stderr,
// when there is nothing to show the picture on: the show then prints its failure message and ends.
// It may be called again after it succeeded, and must then return true and change nothing.
bool NullBackend::open() {
  return true;
}

// A real backend reads its monotonic clock here (steady_clock, performance.now), in nanoseconds
// from any fixed origin. The core reads it once at the start of each blocking call.
ShowTime NullBackend::now() {
  return now_;
}

// A real backend copies what it shows here: the colour numbers (s.data()) and the 16 shown colours
// (s.shown_palette(), to 8 bits with to8bit), and hands them to whatever draws them. It must not
// wait for the display (a pause counts from call.start, so time spent here is taken from the pause)
// and must not keep `s`, which the show goes on drawing into. call.length says how long the picture
// stays up when that is known, for a backend that paces its copies.
void NullBackend::frame(const BlockingCall& /*call*/, const Surface& /*s*/) {}

// A real backend sleeps here until its clock reaches t (an absolute deadline, so late wake-ups do
// not add up over a run of pauses), keeping its display and keyboard alive meanwhile. It may
// return late, never early. Keys pressed during the pause are queued, not acted on.
void NullBackend::pause_until(ShowTime t) {
  now_ = std::max(now_, t);
}

// A real backend answers here from its key queue (keyqueue.h): whether a code is waiting, at once,
// without removing it.
bool NullBackend::key_waiting() {
  return false;
}

// A real backend waits here until a key code is queued and removes it; a key that gives two codes
// (0, then a scan code) leaves the second one waiting.
int NullBackend::take_key() {
  return -1;
}

// A real backend closes here what open() opened, once the show has returned. It must not hang on
// a display that stopped answering.
void NullBackend::finish() {}

}  // namespace flagshow
