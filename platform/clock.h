// SPDX-License-Identifier: GPL-2.0-or-later
// Sleeping on the monotonic clock, for the threads that pace the show by the display.
//
// Each platform has its own (platform/posix/clock.cpp, platform/win32/clock.cpp).
#pragma once

#include <chrono>

namespace flagshow {

using SteadyClock = std::chrono::steady_clock;  // CLOCK_MONOTONIC; on Windows the performance counter

// Sleeps until the absolute instant t, through interruptions by signals; returns at once for an
// instant already past, and never before t. Nothing is spent waiting on the clock: POSIX, one
// clock_nanosleep(TIMER_ABSTIME); Windows, a high-resolution waitable timer of the thread's
// (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION; where the system refuses one, an ordinary timer with
// the system timer at 1 ms), set again for what is left should it fire a little early.
void sleep_until(SteadyClock::time_point t);

// Sets up the calling thread for prompt wake-ups, with no privileges needed (Linux; a no-op
// elsewhere): its timer slack goes down to 1 ns (the default 50 us would add that much to every
// wake-up) and it asks for the shortest time slice, so that on a busy machine it gets its core
// back sooner when it wakes. Failures are ignored.
void prefer_prompt_wakeups();

}  // namespace flagshow
