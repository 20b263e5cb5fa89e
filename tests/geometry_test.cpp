// SPDX-License-Identifier: GPL-2.0-or-later
// The window geometry every backend shares: the opening size, fitting a framed window on its
// screen, and where the picture goes.
#include "platform/geometry.h"

#include <gtest/gtest.h>

namespace flagshow {
namespace {

TEST(WindowGeometry, OpeningSizeFitsTheRoom) {
  struct Case {
    int scale, room_w, room_h;
    Area want;
  } cases[] = {
      {0, 1280, 1024, {0, 0, 1280, 960}},  // the largest whole multiple
      {0, 1920, 1050, {0, 0, 1280, 960}}, {0, 3840, 2130, {0, 0, 2560, 1920}},
      {1, 3840, 2130, {0, 0, 640, 480}},  {3, 1920, 1440, {0, 0, 1920, 1440}},
      {3, 1919, 1440, {0, 0, 1280, 960}},  // clamped to what fits
      {9, 1280, 990, {0, 0, 1280, 960}},  {0, 640, 480, {0, 0, 640, 480}},
      {0, 600, 400, {0, 0, 532, 399}},  // not even 1 fits: 4:3 within the room
      {2, 600, 400, {0, 0, 532, 399}},    {0, 600, 800, {0, 0, 600, 450}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.scale << " in " << c.room_w << "x" << c.room_h);
    const Area a = opening_size(c.scale, c.room_w, c.room_h);
    EXPECT_EQ(a, c.want) << a.w << "x" << a.h;
    EXPECT_LE(a.w, c.room_w);
    EXPECT_LE(a.h, c.room_h);
  }
}

TEST(WindowGeometry, FittingTheFrameCentresAWindowThatIsShrunkOrMoved) {
  const Borders openbox{1, 1, 21, 5};
  struct Case {
    Area window;
    Borders frame;
    Area usable;
    int scale;
    Area want;
  } cases[] = {
      {{100, 100, 640, 480}, openbox, {0, 0, 1280, 1024}, 1, {100, 100, 640, 480}},  // fits: stays
      {{320, 272, 640, 480}, openbox, {0, 0, 1280, 1024}, 1, {320, 272, 640, 480}},
      // The default window on 1280 x 1024: 2 x no longer fits with the frame.
      {{0, 32, 1280, 960}, openbox, {0, 0, 1280, 1024}, 0, {320, 280, 640, 480}},
      {{900, 700, 640, 480}, openbox, {0, 0, 1280, 1024}, 1, {320, 280, 640, 480}},         // moved in
      {{320, 45, 1280, 960}, {2, 2, 24, 2}, {0, 30, 1920, 1050}, 0, {320, 86, 1280, 960}},  // a panel
      {{1920, 32, 1280, 960}, openbox, {1920, 0, 1280, 1024}, 0, {2240, 280, 640, 480}},    // 2nd screen
      {{34, 0, 532, 399}, openbox, {0, 0, 600, 400}, 0, {52, 22, 496, 372}},                // 4:3 below 1 x
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.window.w << "x" << c.window.h << " at " << c.window.x << "," << c.window.y);
    const Area a = fit_window(c.window, c.frame, c.usable, c.scale);
    EXPECT_EQ(a, c.want) << a.w << "x" << a.h << " at " << a.x << "," << a.y;
  }
}

TEST(WindowGeometry, PicturePlacement) {
  struct Case {
    int w, h;
    bool whole_only;
    Placement want;
  } cases[] = {
      {640, 480, false, {{0, 0, 640, 480}, 1, false}},
      {1280, 960, false, {{0, 0, 1280, 960}, 2, false}},
      {1000, 500, false, {{166, 0, 667, 500}, 1, true}},  // bars left and right
      {900, 675, false, {{0, 0, 900, 675}, 1, true}},
      {1600, 1200, false, {{0, 0, 1600, 1200}, 2, true}},  // 2.5: twice, then linear
      {1920, 1080, false, {{240, 0, 1440, 1080}, 2, true}},
      {1920, 1080, true, {{320, 60, 1280, 960}, 2, false}},  // whole multiples only
      {1000, 800, true, {{180, 160, 640, 480}, 1, false}},
      {1280, 960, true, {{0, 0, 1280, 960}, 2, false}},
      {320, 240, false, {{0, 0, 320, 240}, 1, true}},  // below 1: filtered down
      {320, 240, true, {{0, 0, 320, 240}, 1, true}},   // even with whole multiples only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (c.whole_only ? " whole only" : ""));
    const Placement p = place_picture(c.w, c.h, c.whole_only);
    EXPECT_EQ(p.dst, c.want.dst) << p.dst.x << "," << p.dst.y << " " << p.dst.w << "x" << p.dst.h;
    EXPECT_EQ(p.whole, c.want.whole);
    EXPECT_EQ(p.smooth, c.want.smooth);
  }
}

}  // namespace
}  // namespace flagshow
