// Null backend: the show with nothing to show it on, and the template a new backend starts from.
//
// Platform: any; no display, no keyboard, no real clock. open() always succeeds, frames go
// nowhere, and a pause returns at once with its own clock moved on to the pause's end, so a run
// costs only its drawing. It serves the icon tool, the fuzzer and tests that need an opened surface
// and nothing else.
//
// Limitations: no key ever comes. take_key() returns -1 at once, which is no key code (those are
// 0-255): 0 would be the first half of a two-code key and would have a caller wait for a second
// code, and blocking would hang a tool for ever. Code that must play the show up to its end wants
// the headless backend's scripted keys instead.
//
// Dependencies: the platform core only.
//
// A new backend: copy this file and null.cpp, rename the class, and fill in each method as its
// comment in null.cpp says a real backend must; then hand an instance to the Context before the
// show calls initgraph, and call finish() once the show has returned.
#pragma once

#include "platform/backend.h"

namespace flagshow {

class NullBackend : public Backend {
 public:
  bool open() override;
  ShowTime now() override;
  void frame(const BlockingCall& call, const Surface& s) override;
  void pause_until(ShowTime t) override;
  bool key_waiting() override;
  int take_key() override;
  void finish() override;

 private:
  ShowTime now_{0};
};

}  // namespace flagshow
