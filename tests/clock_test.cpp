// SPDX-License-Identifier: GPL-2.0-or-later
// sleep_until never ends before its deadline, and a deadline already past returns without
// sleeping. Setting a thread up for prompt wake-ups keeps its scheduling policy and nice value.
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
using Clock = flagshow::SteadyClock;

TEST(SleepUntil, NeverEndsBeforeTheDeadline) {
  const std::chrono::nanoseconds cases[] = {-1ms, 0ns, 1us, 50us, 300us, 1ms, 2500us, 10ms};
  for (int round = 0; round < 5; ++round) {
    for (auto d : cases) {
      const auto deadline = Clock::now() + d;
      flagshow::sleep_until(deadline);
      ASSERT_GE(Clock::now(), deadline) << "pause of " << d.count() << " ns, round " << round;
    }
  }
}

#ifdef __linux__
TEST(PromptWakeups, KeepPolicyAndNice) {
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
      flagshow::prefer_prompt_wakeups();
      EXPECT_EQ(sched_getscheduler(0), c.policy) << "policy " << c.policy << ", nice " << c.nice;
      EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), c.nice) << "policy " << c.policy;
      EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1) << "policy " << c.policy;
    }).join();
  }
}
#endif

}  // namespace
