// Backend: what turns the Surface into something seen and supplies keys and time.
//
// A backend is chosen when the program starts (the window for the real program, the headless one
// for tests and tools) and handed to the current context before the show calls initgraph. The
// core calls it only at initgraph, at the blocking calls (delay, sleep, kbhit, getch) and, through
// the program around the show, once the show has returned.
//
// Every blocking call goes the same way: the core reads the backend's clock (now), hands it the
// call with its start and length and the frame as it stands (frame), and then, for a pause, asks
// it to block until the call's end (pause_until: start + length). A pause therefore counts from
// the moment the call began, so whatever frame() spends is part of the pause, not added to it.
//
// platform/null.h is the smallest backend and the template to start a new one from.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/surface.h"

namespace flagshow {

// The show's own time: nanoseconds on the backend's clock, from an origin of its choosing (the
// headless backend's virtual time, a real backend's monotonic clock).
using ShowTime = std::chrono::nanoseconds;

enum class Blocking { Delay, Sleep, KbHit, GetCh };

struct BlockingCall {
  Blocking kind;
  long arg;                                          // milliseconds for Delay, seconds for Sleep, 0 otherwise
  ShowTime start{0};                                 // when the call began, on the backend's clock
  std::optional<std::chrono::nanoseconds> length{};  // how long it lasts; none for a key wait

  // When the call is over, for the calls whose length is known as they start.
  constexpr std::optional<ShowTime> end() const {
    if (!length) return std::nullopt;
    return start + *length;
  }
};

// How long a blocking call lasts, as far as it is known when it starts: a pause its length, a key
// poll nothing at all; a key wait lasts until a key comes (none).
constexpr std::optional<std::chrono::nanoseconds> call_length(Blocking kind, long arg) {
  switch (kind) {
    case Blocking::Delay:
      return std::chrono::milliseconds(arg);
    case Blocking::Sleep:
      return std::chrono::seconds(arg);
    case Blocking::KbHit:
      return std::chrono::nanoseconds(0);
    case Blocking::GetCh:
      break;
  }
  return std::nullopt;
}

// The call as the show makes it at `start`.
constexpr BlockingCall blocking_call(Blocking kind, long arg, ShowTime start) {
  return BlockingCall{kind, arg, start, call_length(kind, arg)};
}

class Backend {
 public:
  virtual ~Backend() = default;

  // Called by initgraph. False when there is no display: the surface then stays unopened.
  virtual bool open() = 0;
  // The backend's clock, read at the start of every blocking call. Never goes backwards.
  virtual ShowTime now() = 0;
  // Called at the start of every blocking call with the frame as it stands. Publishes it to the
  // screen (or the hook) without waiting for the display.
  virtual void frame(const BlockingCall& call, const Surface& s) = 0;
  // Blocks until the clock has reached t; returns at once for an instant already past.
  virtual void pause_until(ShowTime t) = 0;
  // Whether a key code is waiting; never blocks, never removes one.
  virtual bool key_waiting() = 0;
  // Waits for a key code and removes it.
  virtual int take_key() = 0;
  // The show has returned. Closes what open() opened; by default there is nothing to close.
  virtual void finish() {}
};

}  // namespace flagshow
