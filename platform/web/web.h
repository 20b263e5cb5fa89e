// Web backend: the show in a browser page, built for WebAssembly with emscripten.
//
// Platform: current browsers (WebAssembly, OffscreenCanvas in workers, requestAnimationFrame). The
// show keeps its blocking calls: emscripten's Asyncify suspends the WebAssembly stack in a wait and
// resumes it later, so the browser runs between the show's steps.
//
// The show runs in its own time, paced by the display. Only one picture per refresh can be seen, so
// at each refresh the show runs ahead, without waiting, to the instant that refresh will be on the
// screen: every pause that ends by then returns at once. At the first pause that ends later, the
// frame as it stands goes to the presenter (only when it differs from the last one sent) and the
// show sleeps until the refresh that will show the pause's end. Nothing spins: one wake-up per
// refresh while the picture moves, a timer and a few refreshes for a long pause, none at a key
// wait. A late refresh delays a picture but never stretches the show: its time catches up with
// the next refresh. Drawing that takes the show past the refresh it was drawing for puts the show's
// time back on real time (a frame ahead, as a refresh's picture is), so a pause counts from the
// refresh that showed its start. While
// the page is hidden the show's time stands still; shown again, it goes on from the same instant.
//
// The JavaScript half (web_library.js) keeps the clock (performance.now() less the time the page
// was hidden), the refreshes, the keyboard and the hand-over of frames to a worker that owns the
// canvas (present.js) and draws the newest one at its animation frame; key presses become PC key
// codes on the same bounded queue as the desktop program. The page (web/index.html) starts the
// presenter with the canvas while the module loads (web/load.js).
//
// Limitations: one backend per page. performance.now() is coarsened by browsers (to 100 us in a
// page that is not cross-origin isolated); the show's time does not depend on it but for its start
// and a key's refresh.
//
// Dependencies: emscripten (Asyncify), the platform core; no libraries.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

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
  // The show's own time (see above), in nanoseconds of the page's clock.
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
  // Sends the frame as it stands to the presenter, unless it is the one sent last.
  void present();

  KeyQueue keys_;
  const Surface* surface_ = nullptr;
  // The frame sent last (colour numbers, shown colours, changed tiles; see web.cpp).
  std::vector<std::uint8_t> sent_;
  // The show's time, and the instant the refresh it is drawing for will be on the screen (none
  // before the first refresh).
  ShowTime show_{0};
  ShowTime refresh_ = ShowTime::min();
};

}  // namespace flagshow
