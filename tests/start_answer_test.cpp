// SPDX-License-Identifier: GPL-2.0-or-later
// StartAnswer: a display thread's answer reaches open(), and one that comes too late is refused.
#include "platform/start_answer.h"

#include <gtest/gtest.h>

#include <thread>

namespace flagshow {
namespace {

using namespace std::chrono_literals;
using State = StartAnswer::State;

TEST(StartAnswer, TheThreadsAnswerReachesTheWait) {
  for (const State s : {State::Opened, State::Failed}) {
    StartAnswer a;
    ASSERT_TRUE(a.begin());
    std::thread t([&a, s] { EXPECT_TRUE(a.give(s)); });
    EXPECT_EQ(a.wait(10s), s);
    t.join();
    EXPECT_FALSE(a.abandoned());
    EXPECT_TRUE(a.begin());  // a later start may begin
  }
}

TEST(StartAnswer, NoAnswerInTimeIsGivenUpOnForGood) {
  StartAnswer a;
  ASSERT_TRUE(a.begin());
  EXPECT_EQ(a.wait(1ms), State::Abandoned);
  EXPECT_TRUE(a.abandoned());
  EXPECT_FALSE(a.give(State::Opened));  // the thread learns to return
  EXPECT_FALSE(a.begin());
  EXPECT_EQ(a.wait(1ms), State::Abandoned);
}

}  // namespace
}  // namespace flagshow
