// SPDX-License-Identifier: GPL-2.0-or-later
// SteadyPlatform: the Pacer's platform for a native program. Its clock is the monotonic clock
// (CLOCK_MONOTONIC), its sleeps one clock_nanosleep each to an absolute deadline, and its keys
// come from another thread (a display thread's key presses), stamped as they arrive. A backend
// derives from it and says how to present; one with no keyboard never presses a key.
//
// A key is kept whole: when the keys the show has not yet taken fill KeyQueue::kCapacity codes, a
// new one is dropped.
//
// Threads: press() and close() from any thread; the Platform calls from the show's thread only.
// The show's thread is set up for prompt wake-ups (prefer_prompt_wakeups) at its first sleep.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/pacer.h"

namespace flagshow {

class SteadyPlatform : public Pacer::Platform {
 public:
  Pacer::ns now() override;
  Woke sleep_until(Pacer::ns at) override;
  std::optional<Pacer::ns> wait_key() override;
  void take_keys(Pacer::ns cutoff, KeyQueue& into) override;

  // A key arrived now (one code, or a second one when `second` >= 0). False when dropped.
  bool press(int first, int second = -1);
  // No key will come any more: a key wait ends without one.
  void close();

 private:
  struct Arrival {
    Pacer::ns at;
    int first, second;
  };

  bool prepared_ = false;
  std::mutex mu_;
  std::condition_variable arrived_;
  std::deque<Arrival> inbox_;  // keys not yet handed over
  std::size_t inbox_codes_ = 0;
  const KeyQueue* given_ = nullptr;  // where they go, once known: its codes count towards the bound
  bool closed_ = false;
};

}  // namespace flagshow
