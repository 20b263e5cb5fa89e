#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace flagshow {

namespace {

using std::chrono::nanoseconds;

timespec to_timespec(PreciseClock::Clock::time_point t) {
  const auto ns = std::chrono::duration_cast<nanoseconds>(t.time_since_epoch()).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Sleeps in the kernel until the absolute monotonic time t (through interruptions by signals).
void kernel_sleep_until(PreciseClock::Clock::time_point t) {
  const timespec ts = to_timespec(t);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Tells the core it is in a wait loop (a hyperthread sibling runs faster, less power is used).
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

void lower_timer_slack() {
#ifdef __linux__
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

void PreciseClock::sleep_until(Clock::time_point deadline) {
  thread_local bool slack_lowered = false;
  if (!slack_lowered) {
    lower_timer_slack();
    slack_lowered = true;
  }

  const Clock::time_point wake = deadline - lead_;
  if (Clock::now() < wake) {
    kernel_sleep_until(wake);
    learn(Clock::now() - wake);
  }
  // The short tail: wait on the clock, keeping the core, until the deadline has passed.
  while (Clock::now() < deadline) cpu_relax();
}

// Moves the lead towards the median lateness: an equal step up for a wake-up later than the lead
// and down for an earlier one. Half the pauses then end a few microseconds late and half wait on
// the clock for a few microseconds, which costs less CPU than aiming higher for the same total
// overshoot. A single outlier (a preempted thread) moves it by one step only, and the long
// wake-ups of a busy machine cannot drag it past kMaxLead.
void PreciseClock::learn(nanoseconds lateness) {
  constexpr nanoseconds kStep{500};
  lead_ += lateness > lead_ ? kStep : -kStep;
  lead_ = std::clamp(lead_, kMinLead, kMaxLead);
}

}  // namespace flagshow
