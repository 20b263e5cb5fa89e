// PreciseClock: pauses on the monotonic clock that last at least their time and overshoot as
// little as the kernel allows, using a core only for the last few microseconds.
//
// A pause sleeps in the kernel until shortly before its absolute deadline and waits out the rest
// on the clock, keeping the core. How early to wake (the lead) is learned from how late the
// kernel's wake-ups actually are: it tracks the median of the observed lateness, so most pauses
// end within a few microseconds of their deadline while the waiting tail stays short (at most
// kMaxLead, a tenth of the shortest pause the show makes). On its first pause the calling thread
// is set up for prompt wake-ups (prefer_prompt_wakeups).
//
// The tail never yields the core: on a busy machine sched_yield moves the thread behind every
// runnable thread on its core for a whole time slice (milliseconds), which would turn a 1 ms pause
// into several.
//
// One PreciseClock serves one thread at a time; it is not safe to share between threads.
#pragma once

#include <chrono>

namespace flagshow {

class PreciseClock {
 public:
  using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

  // Blocks until `deadline` has passed. Returns at once for a deadline already past.
  void sleep_until(Clock::time_point deadline);
  void sleep_for(std::chrono::nanoseconds d) { sleep_until(Clock::now() + d); }

  static constexpr std::chrono::nanoseconds kMinLead{2'000};
  static constexpr std::chrono::nanoseconds kMaxLead{100'000};

 private:
  void learn(std::chrono::nanoseconds lateness);

  std::chrono::nanoseconds lead_{40'000};
};

// Sets up the calling thread for prompt wake-ups, with no privileges needed (Linux; a no-op
// elsewhere): its timer slack goes down to 1 ns (the default 50 us would add that much to every
// wake-up) and it asks for the shortest time slice, so that on a busy machine it gets its core
// back sooner when it wakes. Failures are ignored.
void prefer_prompt_wakeups();

}  // namespace flagshow
