// SPDX-License-Identifier: GPL-2.0-or-later
// Web backend: the show in a browser page, built for WebAssembly with emscripten.
//
// Platform: current browsers (WebAssembly, a 2D canvas, requestAnimationFrame). The
// show keeps its blocking calls: emscripten's Asyncify suspends the WebAssembly stack in a wait and
// resumes it later, so the browser runs between the show's steps.
//
// The show runs in its own time, paced by the display through the core's Pacer (platform/pacer.h)
// and its DisplayClock, as the window is; the page is the Pacer's platform. Only one picture per refresh can
// be seen, so the show runs ahead, without waiting, to the next refresh: every pause that ends by then
// returns at once. At the first pause that ends later the show sleeps (Asyncify) until that refresh, an
// animation frame, and hands the frame as it stands to the presenter there, only when it differs from the
// last one sent. Nothing spins: one wake-up per refresh while the picture moves, a timer and a frame or two
// for a still one, none at a key wait. A late animation frame delays a picture but never stretches the show:
// its time catches up. A key counts from the refresh it arrives in. While the page is hidden its clock stands
// still, so the show holds; shown again, it goes on from the same instant.
//
// The JavaScript half (web_library.js) keeps the page's clock (performance.now() less the time the
// page was hidden), waits for refreshes, holds key presses with the instant they came (as PC key
// codes, for the same bounded queue as the desktop program; a tap or a click is the Enter key),
// has the presenter (present.js) draw each frame on the canvas in its animation frame, and passes
// the texts the show writes to the page, a group at each blocking call, for screen readers. The
// page (web/index.html, web/page.js) makes the presenter for its canvas while the module loads
// (web/load.js).
//
// Limitations: one backend per page. The show's time follows the animation frames' timestamps;
// performance.now(), coarsened by browsers (to 100 us without cross-origin isolation), only times
// the keys and the start.
//
// Dependencies: emscripten (Asyncify), the platform core; no libraries.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/frames.h"
#include "platform/keyqueue.h"
#include "platform/pacer.h"

namespace flagshow {

class WebBackend : public PacedBackend<WebBackend> {
 public:
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  // Connects to the presenter the page started with its canvas; false when there is none.
  // The blocking calls are the pacer's (PacedBackend), on the show's own time (see above); the
  // frame and the end of each pause are also told to the page.
  bool open() override;
  void frame(const BlockingCall& call, const Surface& s) override;
  void pause_until(ShowTime t) override;
  // Hands the text to the page, which says it to screen readers and labels the picture with it.
  void text(const char* text) override;

  // The show has returned: the page keeps its last frame.
  void finish() override;

  // For the page: hands one key to the show while it takes keys in (second < 0: a one-code
  // key); the intensities of register n, packed as r << 16 | g << 8 | b.
  void key(int first, int second);
  std::uint32_t reg(int n) const;

 private:
  // The page as the pacing core sees it: its clock, its animation frames, its keys and the
  // presenter. The clock and the refreshes are the page's (web_library.js).
  // Its calls are made directly (BasicPacer), not through a virtual table.
  struct Page {
    using ns = std::chrono::nanoseconds;
    ns now();
    // Until the first animation frame at or after `at`.
    PacerWoke sleep_until(ns at);
    std::optional<ns> wait_key();
    void take_keys(ns cutoff, KeyQueue& into);
    // Sends the frame to the presenter, unless it is the one sent last.
    void present(const Surface& s);

    KeyQueue* taking = nullptr;  // where the page's keys go, while take_keys runs
    Changes changes{16};
    // The frame sent last (colour numbers, shown colours, changed tiles; see web.cpp).
    std::vector<std::uint8_t> sent;
  };

  friend PacedBackend;
  BasicPacer<Page>& pacer() { return pacer_; }

  Page page_;
  BasicPacer<Page> pacer_{page_};  // at 60 Hz until the page has measured its display
  const Surface* surface_ = nullptr;
};

}  // namespace flagshow
