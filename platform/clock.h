// SPDX-License-Identifier: GPL-2.0-or-later
// Sleeping on the monotonic clock, for the threads that pace the show by the display.
#pragma once

#include <chrono>

namespace flagshow {

using SteadyClock = std::chrono::steady_clock;  // CLOCK_MONOTONIC

// Sleeps in the kernel until the absolute instant t, through interruptions by signals; returns at
// once for an instant already past. One clock_nanosleep, nothing spent waiting on the clock.
void sleep_until(SteadyClock::time_point t);

// Sets up the calling thread for prompt wake-ups, with no privileges needed (Linux; a no-op
// elsewhere): its timer slack goes down to 1 ns (the default 50 us would add that much to every
// wake-up) and it asks for the shortest time slice, so that on a busy machine it gets its core
// back sooner when it wakes. Failures are ignored.
void prefer_prompt_wakeups();

}  // namespace flagshow
