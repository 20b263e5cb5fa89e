// PreciseClock never ends a pause before its deadline, whatever it has learned about the kernel's
// lateness, and a deadline already past returns without sleeping. Setting a thread up for prompt
// wake-ups keeps its scheduling policy and nice value.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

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

#ifdef __linux__
TEST(PreciseClock, PromptWakeupsKeepPolicyAndNice) {
  struct Case {
    int policy;
    int nice;
  };
  for (const Case c :
       {Case{SCHED_OTHER, 0}, Case{SCHED_OTHER, 5}, Case{SCHED_BATCH, 3}, Case{SCHED_IDLE, 0}}) {
    std::thread([c] {
      const sched_param none{};
      ASSERT_EQ(sched_setscheduler(0, c.policy, &none), 0);
      ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), c.nice), 0);
      flagshow::PreciseClock clock;
      clock.sleep_for(1ms);  // the first pause sets the thread up
      EXPECT_EQ(sched_getscheduler(0), c.policy) << "policy " << c.policy << ", nice " << c.nice;
      EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), c.nice) << "policy " << c.policy;
      EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1) << "policy " << c.policy;
    }).join();
  }
}
#endif

}  // namespace
