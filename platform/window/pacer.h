// SPDX-License-Identifier: GPL-2.0-or-later
// Pacer: the show's side of the window, paced by the display's refreshes. Free of SDL, so the
// benchmark and the tests run it on its own.
//
// The show runs in its own time (DisplayClock, platform/displayclock.h): its pauses move show time
// on at once, and its thread sleeps, one clock_nanosleep to an absolute deadline, only where a
// pause reaches past the next refresh. There it hands the picture as it stands to `publish` (at
// most once per refresh, never for a picture already handed on) and goes on. A key wait sleeps on
// the key inbox, using no CPU, until a key comes.
//
// Keys come from another thread (the display thread's press) with the instant they arrived, and
// count for the show from the refresh they arrive in, as DisplayClock's contract says. A key is
// one code, or two (0 then the scan code) for function and cursor keys, and is kept whole: when
// the keys not yet taken fill KeyQueue::kCapacity codes, a new one is dropped.
//
// Threads: press() and close() from any thread; everything else from the show's thread only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/displayclock.h"
#include "platform/keyqueue.h"
#include "platform/surface.h"

namespace flagshow {

class Pacer {
 public:
  // Hands the picture as it stands to the display; called on the show's thread.
  using Publish = std::function<void(const Surface&)>;

  explicit Pacer(Publish publish, std::chrono::nanoseconds period = std::chrono::nanoseconds{16'666'667});

  // The display's refresh period, before the show's first blocking call.
  void set_period(std::chrono::nanoseconds period) { clock_.set_period(period); }

  // The backend's calls, on the show's thread. The show's time starts at its first blocking call.
  ShowTime now();
  void frame(const Surface& s) { surface_ = &s; }
  void pause_until(ShowTime t);
  bool key_waiting();
  // Waits for a key and removes its first code; -1 once closed.
  int take_key();
  // The show has returned: sleeps out the rest of its last pause on the screen.
  void finish();

  // A key arrived now (one code, or a second one when `second` >= 0). False when dropped.
  bool press(int first, int second = -1);
  // Wakes a key wait for good (the program is ending).
  void close();

  const DisplayClock& clock() const { return clock_; }

 private:
  struct Arrival {
    std::chrono::nanoseconds at;
    int first, second;
  };
  static std::chrono::nanoseconds real_now();
  static void sleep_to(std::chrono::nanoseconds t);
  void present();
  void take_in(std::chrono::nanoseconds cutoff);

  Publish publish_;
  DisplayClock clock_;
  bool started_ = false;
  const Surface* surface_ = nullptr;

  KeyQueue visible_;  // the show's own: keys that count for it by now
  std::mutex mu_;
  std::condition_variable arrived_;
  std::deque<Arrival> inbox_;  // keys not yet counting
  std::size_t inbox_codes_ = 0;
  bool closed_ = false;
};

}  // namespace flagshow
