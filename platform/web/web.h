// Web backend: the show in a browser page, built for WebAssembly with emscripten.
//
// Platform: current browsers (WebAssembly, a 2D <canvas>, performance.now). The show keeps its
// blocking calls: emscripten's Asyncify suspends the WebAssembly stack inside a pause or a key wait
// and resumes it later, so the browser runs between the show's steps. The JavaScript half
// (web_library.js) does the keyboard, the waiting and the hand-over of frames:
// - a pause waits out its time against performance.now() and yields to the browser only as often
//   as a frame is due (by a message, which no timer clamp delays); a pause long enough to sleep
//   through waits on a timer and spins the last few milliseconds;
// - a frame (colour numbers and the 16 shown colours) goes to a worker that owns the canvas
//   (present.js), as the desktop's display thread does: at once for a key wait, a poll or a pause
//   of 4 ms or more, at most once per refresh during shorter pauses. The worker draws the newest
//   one at each animation frame, so the show's thread never waits for drawing;
// - key presses become PC key codes on the same bounded queue as the desktop program.
// The page (web/index.html) starts the presenter with the canvas while the module loads, scales and
// centres the canvas and reports a failed start.
//
// Limitations: one backend per page; the browser needs OffscreenCanvas in workers. performance.now() is
// coarsened by browsers (to 100 us in a page that is not cross-origin isolated), so a single 1 ms pause is
// exact only to that grain, while a run of them keeps its total. A hidden tab gets no animation frames and
// slower timers: the show keeps running and its long pauses may end late.
//
// Dependencies: emscripten (Asyncify), the platform core; no libraries.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

#include "platform/backend.h"
#include "platform/keyqueue.h"

namespace flagshow {

class WebBackend : public Backend {
 public:
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  // Connects to the presenter the page started with its canvas; false when there is none.
  bool open() override;
  // performance.now(), in nanoseconds.
  ShowTime now() override;
  void frame(const BlockingCall& call, const Surface& s) override;
  void pause_until(ShowTime t) override;
  bool key_waiting() override;
  int take_key() override;
  // The show has returned: the page keeps its last frame.
  void finish() override;

  // For the page: queue one key (second < 0: a one-code key); the intensities of register n,
  // packed as r << 16 | g << 8 | b.
  void key(int first, int second);
  std::uint32_t reg(int n) const;

 private:
  KeyQueue keys_;
  const Surface* surface_ = nullptr;
  std::array<std::uint8_t, 3 * kColours> palette_{};  // 8-bit RGB of the shown colours
};

}  // namespace flagshow
