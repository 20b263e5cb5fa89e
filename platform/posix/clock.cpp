// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/clock.h"

#include <time.h>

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

timespec to_timespec(SteadyClock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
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

void sleep_until(SteadyClock::time_point t) {
  const timespec ts = to_timespec(t);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace flagshow
