#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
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

#ifdef __linux__
namespace {

// The kernel's struct sched_attr (its first version, which every kernel with the call accepts).
struct SchedAttr {
  std::uint32_t size;
  std::uint32_t policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime;
  std::uint64_t deadline;
  std::uint64_t period;
};
constexpr std::uint64_t kResetOnFork = 0x01;

// Asks for the shortest time slice of the ordinary scheduling class, keeping the thread's policy
// and nice value. A thread with a shorter slice than the one running may take the core as soon as
// it wakes instead of waiting for the running thread's slice to end (up to a few milliseconds
// on a busy machine); its share of the CPU stays the same. Kernels without per-thread slices
// ignore the value; anything but the ordinary class is left alone.
void ask_for_short_slice() {
  SchedAttr a{};
  if (syscall(SYS_sched_getattr, 0, &a, sizeof a, 0) != 0 || a.policy != SCHED_OTHER) return;
  a.size = sizeof a;
  a.flags &= kResetOnFork;
  a.runtime = 100'000;  // ns, the kernel's minimum
  syscall(SYS_sched_setattr, 0, &a, 0);
}

}  // namespace
#endif

void prefer_prompt_wakeups() {
#ifdef __linux__
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  ask_for_short_slice();
#endif
}

void PreciseClock::sleep_until(Clock::time_point deadline) {
  thread_local bool tuned = false;
  if (!tuned) {
    prefer_prompt_wakeups();
    tuned = true;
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
