// SPDX-License-Identifier: GPL-2.0-or-later
// The held stderr: what is written to stderr while it is held comes out after the program's own
// line, once; a second release writes nothing more, and without a hold a release writes its line.
#include "platform/held_stderr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace flagshow {
namespace {

TEST(HeldStderr, WhatTheLibrariesWroteFollowsTheProgramsLine) {
  testing::internal::CaptureStderr();
  hold_stderr();
  std::fputs("library: first detail\n", stderr);
  std::fprintf(stderr, "library: %s\n", "second detail");
  std::fflush(stderr);
  release_stderr("flagshow: cannot open a window: no display\n");
  release_stderr("not written: nothing is held\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "flagshow: cannot open a window: no display\n"
            "library: first detail\nlibrary: second detail\n"
            "not written: nothing is held\n");
}

TEST(HeldStderr, AReleaseWithNothingHeldWritesItsLineAlone) {
  testing::internal::CaptureStderr();
  release_stderr("flagshow: a line\n");
  release_stderr();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "flagshow: a line\n");
}

}  // namespace
}  // namespace flagshow
