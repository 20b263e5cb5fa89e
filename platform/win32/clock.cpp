// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/clock.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>  // after windows.h
// clang-format on

namespace flagshow {

namespace {

// Older headers lack it (Windows 10 1803 and later take it).
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// The calling thread's timer, made at its first sleep and kept until the thread ends.
class ThreadTimer {
 public:
  ThreadTimer() {
    handle_ =
        CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!handle_) {
      // Refused (an older system): an ordinary timer, which fires on the system timer's ticks, made
      // 1 ms apart for as long as the thread sleeps on it.
      handle_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
      coarse_ = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
  }
  ~ThreadTimer() {
    if (handle_) CloseHandle(handle_);
    if (coarse_) timeEndPeriod(1);
  }
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

  // Waits about `ticks` of 100 ns; false when there is no timer.
  bool wait(long long ticks) {
    if (!handle_) return false;
    LARGE_INTEGER due;
    due.QuadPart = -ticks;  // negative: relative to now
    if (!SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE)) return false;
    return WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handle_ = nullptr;
  bool coarse_ = false;
};

}  // namespace

void prefer_prompt_wakeups() {}

void sleep_until(SteadyClock::time_point t) {
  thread_local ThreadTimer timer;
  for (;;) {
    const auto left = t - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) return;
    // Rounded up to the timer's 100 ns, so that it never fires before t on its own clock; the
    // performance counter may still read a little short of t, and the loop waits out the rest.
    const long long ticks = (std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() + 99) / 100;
    if (!timer.wait(ticks)) Sleep(static_cast<DWORD>(ticks / 10'000 + 1));
  }
}

}  // namespace flagshow
