// SPDX-License-Identifier: GPL-2.0-or-later
// The frame hand-off (the triple buffer between the show and a display thread) and the changed
// tiles, as the window sends them (rectangles of 16 x 16 tiles) and as the web page does (a flag
// per 32 x 32 tile).
#include "platform/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace flagshow {
namespace {

constexpr int T = 16;  // the window's tiles, Changes' default

struct Paint {
  int x, y, w, h;
};

struct Case {
  const char* name;
  std::vector<Paint> painted;  // pixels changed from the frame on screen
  std::vector<Area> rects;     // what the window sends
};

TEST(ChangedTiles, RectanglesOfWholeTilesMergedDownwards) {
  const Area whole{0, 0, kWidth, kHeight};
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one pixel", {{0, 0, 1, 1}}, {{0, 0, T, T}}},
      {"the last pixel", {{kWidth - 1, kHeight - 1, 1, 1}}, {{kWidth - T, kHeight - T, T, T}}},
      {"a pixel on a tile's inner edge", {{T - 1, T - 1, 1, 1}}, {{0, 0, T, T}}},
      {"across a tile boundary", {{T - 1, 5, 2, 1}}, {{0, 0, 2 * T, T}}},
      {"a run of tiles in a band", {{20, 3, 60, 2}}, {{T, 0, 4 * T, T}}},
      {"two runs in a band", {{0, 0, 1, 1}, {5 * T, 0, 1, 1}}, {{0, 0, T, T}, {5 * T, 0, T, T}}},
      {"a column merged down three bands", {{T, 0, 1, 3 * T}}, {{T, 0, T, 3 * T}}},
      {"bands of unequal runs stay apart",
       {{0, 0, 2 * T, 1}, {0, T, T, 1}},
       {{0, 0, 2 * T, T}, {0, T, T, T}}},
      {"a gap of one band splits a column",
       {{0, 0, 1, 1}, {0, 2 * T, 1, 1}},
       {{0, 0, T, T}, {0, 2 * T, T, T}}},
      {"a block", {{100, 100, 100, 50}}, {{6 * T, 6 * T, 7 * T, 4 * T}}},
      {"exactly three fifths stays in rectangles", {{0, 0, kWidth, 18 * T}}, {{0, 0, kWidth, 18 * T}}},
      {"more than three fifths is the whole frame", {{0, 0, kWidth, 18 * T + 1}}, {whole}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = std::make_unique<Frame>();
    Changes changes;
    changes.track(*f);
    ASSERT_EQ(changes.rects(), std::vector<Area>{whole}) << "the first frame is sent whole";
    for (const Paint& p : c.painted)
      for (int y = p.y; y < p.y + p.h; ++y)
        for (int x = p.x; x < p.x + p.w; ++x) f->pixels[y * kWidth + x] = 9;
    changes.track(*f);
    EXPECT_EQ(changes.rects(), c.rects);
    EXPECT_EQ(changes.none(), c.rects.empty());
    changes.track(*f);
    EXPECT_TRUE(changes.none()) << "the same frame again changes nothing";
  }
}

TEST(ChangedTiles, NewColoursAreTheWholeFrameAndBoundsHoldEveryChange) {
  auto f = std::make_unique<Frame>();
  Changes changes;
  changes.track(*f);
  f->palette[5] = Rgb6{62, 22, 0};
  changes.track(*f);
  EXPECT_TRUE(changes.all());

  f->pixels[3 * kWidth + 40] = 1;
  f->pixels[200 * kWidth + 300] = 1;
  changes.track(*f);
  EXPECT_FALSE(changes.all());
  EXPECT_EQ(changes.bounds(), (Area{2 * T, 0, 17 * T, 13 * T}));
}

// The flags name exactly the tiles that changed, also where the rectangles have become the whole
// frame; new colours flag every tile.
TEST(ChangedTiles, FlagsPerTileOfAnySize) {
  auto f = std::make_unique<Frame>();
  Changes changes(32);
  auto flags = [&changes] {
    return std::vector<std::uint8_t>(changes.tiles().begin(), changes.tiles().end());
  };
  ASSERT_EQ(changes.columns(), 20);
  ASSERT_EQ(changes.rows(), 15);
  changes.track(*f);
  EXPECT_EQ(std::count(changes.tiles().begin(), changes.tiles().end(), 1), 300) << "the first frame";
  changes.track(*f);
  EXPECT_EQ(std::count(changes.tiles().begin(), changes.tiles().end(), 1), 0);

  f->pixels[33 * kWidth + 31] = 2;    // the tile in column 0, row 1
  f->pixels[479 * kWidth + 639] = 2;  // the last tile
  changes.track(*f);
  std::vector<std::uint8_t> want(300, 0);
  want[20] = want[299] = 1;
  EXPECT_EQ(flags(), want);
  EXPECT_EQ(changes.rects(), (std::vector<Area>{{0, 32, 32, 32}, {608, 448, 32, 32}}));

  // All but the first band of tiles: the rectangles are the whole frame, the flags are not.
  std::fill(f->pixels.begin() + 32 * kWidth, f->pixels.end(), std::uint8_t{5});
  changes.track(*f);
  EXPECT_TRUE(changes.all());
  std::fill(want.begin(), want.end(), 1);
  std::fill(want.begin(), want.begin() + 20, 0);
  EXPECT_EQ(flags(), want);

  f->palette[1] = Rgb6{1, 2, 3};
  changes.track(*f);
  EXPECT_EQ(std::count(changes.tiles().begin(), changes.tiles().end(), 1), 300) << "new colours";
}

TEST(FrameSlots, TheReaderGetsTheNewestFrameOnceAndNeverOneBeingWritten) {
  auto slots = std::make_unique<FrameSlots>();
  EXPECT_FALSE(slots->take());
  for (int n = 1; n <= 3; ++n) {
    slots->back().pixels[0] = static_cast<std::uint8_t>(n);
    slots->publish();
  }
  ASSERT_TRUE(slots->take());
  EXPECT_EQ(slots->front().pixels[0], 3) << "only the newest counts";
  EXPECT_FALSE(slots->take()) << "nothing new";

  // A writer and a reader at once: every frame the reader takes is one the writer finished (its
  // pixels agree with its number in the first two), and the numbers it sees only grow.
  constexpr int kFrames = 2000;
  std::thread writer([&] {
    for (int n = 1; n <= kFrames; ++n) {
      Frame& f = slots->back();
      f.pixels.fill(static_cast<std::uint8_t>(n % 251));
      f.pixels[0] = static_cast<std::uint8_t>(n & 255);
      f.pixels[1] = static_cast<std::uint8_t>(n >> 8);
      slots->publish();
    }
  });
  int last = 0;
  while (last < kFrames) {
    if (!slots->take()) continue;
    const Frame& f = slots->front();
    const int n = f.pixels[0] | f.pixels[1] << 8;
    EXPECT_GT(n, last);
    EXPECT_EQ(f.pixels[kWidth * kHeight / 2], n % 251);
    EXPECT_EQ(f.pixels[kWidth * kHeight - 1], n % 251);
    last = n;
  }
  writer.join();
}

}  // namespace
}  // namespace flagshow
