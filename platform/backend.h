// Backend: what turns the Surface into something seen and supplies keys and time.
//
// A backend is chosen when the program starts (the window for the real program, the headless one
// for tests and tools) and handed to the current context before the show calls initgraph. The
// core calls it only at initgraph and at the blocking calls (delay, sleep, kbhit, getch).
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/surface.h"

namespace flagshow {

enum class Blocking { Delay, Sleep, KbHit, GetCh };

struct BlockingCall {
  Blocking kind;
  long arg;  // milliseconds for Delay, seconds for Sleep, 0 otherwise
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Called by initgraph. False when there is no display: the surface then stays unopened.
  virtual bool open() = 0;
  // Called at the start of every blocking call with the frame as it stands. Publishes it to the
  // screen (or the hook) without waiting for the display.
  virtual void frame(const BlockingCall& call, const Surface& s) = 0;
  // Blocks for at least d.
  virtual void pause(std::chrono::nanoseconds d) = 0;
  // Whether a key code is waiting; never blocks, never removes one.
  virtual bool key_waiting() = 0;
  // Waits for a key code and removes it.
  virtual int take_key() = 0;
  // Called by outtextxy with the text it writes on the surface, once per call (a text drawn in
  // layers arrives once per layer). For backends that also say what is on the screen.
  virtual void text(const char* /*text*/) {}
};

}  // namespace flagshow
