// PreciseClock never ends a pause before its deadline, whatever it has learned about the kernel's
// lateness, and a deadline already past returns without sleeping.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = flagshow::PreciseClock::Clock;

TEST(PreciseClock, NeverEndsBeforeTheDeadline) {
  flagshow::PreciseClock clock;
  const std::chrono::nanoseconds cases[] = {-1ms, 0ns, 1us, 50us, 300us, 1ms, 1ms, 2500us, 10ms};
  for (int round = 0; round < 20; ++round) {
    for (auto d : cases) {
      const auto deadline = Clock::now() + d;
      clock.sleep_until(deadline);
      ASSERT_GE(Clock::now(), deadline) << "pause of " << d.count() << " ns, round " << round;
    }
  }
}

// A long run of 1 ms pauses, as the dedication card makes, teaches the clock its lead; every pause
// still lasts its whole time.
TEST(PreciseClock, LearnedLeadKeepsPausesWhole) {
  flagshow::PreciseClock clock;
  for (int i = 0; i < 500; ++i) {
    const auto start = Clock::now();
    clock.sleep_for(1ms);
    ASSERT_GE(Clock::now() - start, 1ms) << "pause " << i;
  }
}

}  // namespace
