// SPDX-License-Identifier: GPL-2.0-or-later
// The surface's register file, the generator, the key queue and the unopened-surface failure.
#include <gtest/gtest.h>

#include "platform/context.h"
#include "platform/graphics.h"
#include "platform/keyqueue.h"
#include "tests/testkit.h"

namespace flagshow {
namespace {

// Feeds the palette, random, keyboard and timing calls literal inputs and compares the outcome
// with fixed values. Tests of free functions such as putpixel, getch or delay first build a
// Canvas, which makes a headless context current for those calls; results come back as return
// values or through the Canvas's surface and backend. The failure test draws in a child process,
// because the expected outcome is the end of the program.
TEST(Palette, StartsWithTheStandardColours) {
  Surface s;
  const Rgb6 expect[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                           {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                           {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(s.shown(c), expect[c]) << "colour " << c;
}

TEST(Palette, LoadRecoloursDrawnPixelsOfTheColourShowingIt) {
  testkit::Canvas cv;
  putpixel(10, 10, 5);
  putpixel(11, 10, 6);
  setrgbpalette(5, 62, 22, 0);
  EXPECT_EQ(cv.surface().pixel(10, 10), 5);
  EXPECT_EQ(cv.surface().shown(5), (Rgb6{62, 22, 0}));
  // Register 6 is shown by no colour number: colour 6 keeps brown.
  setrgbpalette(6, 20, 17, 1);
  EXPECT_EQ(cv.surface().shown(6), (Rgb6{42, 21, 0}));
  // Colour 6 is shown through register 20, so this load changes it where the load of register 6
  // did not.
  setrgbpalette(20, 1, 2, 3);
  EXPECT_EQ(cv.surface().shown(6), (Rgb6{1, 2, 3}));
}

TEST(Palette, IntensitiesAreClampedToSixBits) {
  testkit::Canvas cv;
  setrgbpalette(1, 0, 0, 64);
  EXPECT_EQ(cv.surface().shown(1), (Rgb6{0, 0, 63}));
  // Both ends clamp: -5 becomes 0, 300 becomes 63, and 63 passes unchanged.
  setrgbpalette(1, -5, 300, 63);
  EXPECT_EQ(cv.surface().shown(1), (Rgb6{0, 63, 63}));
  setrgbpalette(64, 1, 1, 1);  // no such register: nothing changes
  setrgbpalette(-1, 1, 1, 1);
  EXPECT_EQ(cv.surface().shown(1), (Rgb6{0, 63, 63}));
}

// The three exact values hold only for the first draws; a rand() added before them would shift the
// sequence.
TEST(Random, FollowsTheGeneratorFromItsStartValue) {
  testkit::Canvas cv;
  EXPECT_EQ(rand(), 346);
  EXPECT_EQ(rand(), 130);
  EXPECT_EQ(rand(), 10982);
  for (int i = 0; i < 1000; ++i) {
    const int v = rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

TEST(KeyQueue, KeepsTwoCodeKeysWholeAndDropsTheExcess) {
  KeyQueue q;
  EXPECT_TRUE(q.push(0, 59));
  EXPECT_TRUE(q.waiting());
  EXPECT_EQ(q.pop(), 0);
  EXPECT_TRUE(q.waiting());
  EXPECT_EQ(q.pop(), 59);
  EXPECT_FALSE(q.waiting());
  // Fills the queue only while kCapacity is at most 10000.
  for (int i = 0; i < 10000; ++i) q.push('a');
  EXPECT_EQ(q.size(), KeyQueue::kCapacity);
  q.try_pop();
  EXPECT_FALSE(q.push(0, 72));  // one slot left: a two-code key is dropped whole
  EXPECT_TRUE(q.push('b'));
  q.close();
  // Codes queued before close() can still be taken, so they are drained first; only then does
  // pop() return -1.
  while (q.try_pop() >= 0) {
  }
  EXPECT_EQ(q.pop(), -1);
}

TEST(Keyboard, KbhitDoesNotRemoveAndGetchTakesOneCode) {
  testkit::Canvas cv;
  EXPECT_EQ(kbhit(), 0);
  cv.backend().press(0, 72);
  EXPECT_NE(kbhit(), 0);
  EXPECT_NE(kbhit(), 0);
  EXPECT_EQ(getch(), 0);
  EXPECT_NE(kbhit(), 0);  // the scan code is still waiting
  EXPECT_EQ(getch(), 72);
  EXPECT_EQ(kbhit(), 0);
}

TEST(Timing, PausesAdvanceVirtualTime) {
  testkit::Canvas cv;
  delay(1);
  delay(10);
  sleep(2);
  // 1 ms + 10 ms + 2 s: delay() counts milliseconds, sleep() seconds.
  EXPECT_EQ(cv.backend().now(), std::chrono::milliseconds(2011));
}

TEST(FailureDeathTest, DrawingOnAnUnopenedSurfaceEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto draw = [] {
    // With a null backend, initgraph() leaves the surface unopened, and setrgbpalette() is the
    // call that exits.
    Context ctx(nullptr);
    ScopedContext scope(ctx);
    int driver = 0, mode = 0;
    initgraph(&driver, &mode, " ");
    (void)getmaxx();  // metrics are no drawing operation
    setrgbpalette(5, 62, 22, 0);
  };
  EXPECT_EXIT(draw(), ::testing::ExitedWithCode(255),
              "^Graphics error: graphics not initialized \\(use 'initgraph'\\)\n$");
}

}  // namespace
}  // namespace flagshow
