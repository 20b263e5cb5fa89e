// SPDX-License-Identifier: GPL-2.0-or-later
// The POSIX ending signals keep what was ignored when the program started.
#include "platform/posix/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace flagshow {
namespace {

// Puts the process's real signal dispositions into a known mix, two at default and one ignored,
// then checks both the set ending_signals() returns and the handlers catch_ending_signals()
// installs. The dispositions are saved first and put back last, because they belong to the whole
// process and would otherwise carry over into later tests.
TEST(EndingSignals, AreCaughtExceptThoseIgnoredAtStart) {
  struct sigaction saved[3];
  for (int i = 0; i < 3; ++i) sigaction(kEndingSignals[i], nullptr, &saved[i]);
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_IGN);

  const sigset_t set = ending_signals();
  EXPECT_EQ(sigismember(&set, SIGINT), 1);
  EXPECT_EQ(sigismember(&set, SIGTERM), 1);
  EXPECT_EQ(sigismember(&set, SIGHUP), 0);

  // The lambda captures nothing, so it converts to a plain function pointer that sa_handler can be
  // compared with.
  static void (*const handler)(int) = [](int) {};
  catch_ending_signals(handler, SA_RESETHAND);
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, handler);
  EXPECT_TRUE(now.sa_flags & SA_RESETHAND);
  EXPECT_EQ(sigismember(&now.sa_mask, SIGHUP), 1) << "no ending signal interrupts the handler";
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, handler);
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN) << "ignored when the program started: stays ignored";

  for (int i = 0; i < 3; ++i) sigaction(kEndingSignals[i], &saved[i], nullptr);
}

}  // namespace
}  // namespace flagshow
