// SPDX-License-Identifier: GPL-2.0-or-later
// The frame hand-off (the triple buffer between the show and a display thread) and the changed
// tiles, as the window sends them (rectangles of 16 x 16 tiles) and as the web page does (a flag
// per 32 x 32 tile).
#include "platform/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/graphics.h"
#include "platform/raster.h"
#include "tests/testkit.h"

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
  auto s = std::make_unique<Surface>();
  EXPECT_FALSE(slots->take());
  for (int n = 1; n <= 3; ++n) {
    s->put(0, 0, n);
    EXPECT_TRUE(slots->publish(*s));
  }
  ASSERT_TRUE(slots->take());
  EXPECT_EQ(slots->front().pixels[0], 3) << "only the newest counts";
  EXPECT_FALSE(slots->take()) << "nothing new";
  EXPECT_FALSE(slots->publish(*s)) << "an unchanged picture is not published again";
  EXPECT_FALSE(slots->take());
  s->load_register(0, 1, 2, 3);
  EXPECT_TRUE(slots->publish(*s)) << "new colours are published";
  ASSERT_TRUE(slots->take());
  EXPECT_EQ(slots->front().palette[0], (Rgb6{1, 2, 3}));

  // A writer and a reader at once: every frame the reader takes is one the writer finished (its
  // pixels agree with its number in the first two), and the numbers it sees only grow.
  constexpr int kFrames = 2000;
  std::thread writer([&] {
    for (int n = 1; n <= kFrames; ++n) {
      raster::bar(*s, 0, 1, kWidth - 1, kHeight - 1, n % 13);
      s->put(0, 0, n & 15);
      s->put(1, 0, (n >> 4) & 15);
      s->put(2, 0, (n >> 8) & 15);
      slots->publish(*s);
    }
  });
  int last = 0;
  while (last < kFrames) {
    if (!slots->take()) continue;
    const Frame& f = slots->front();
    const int n = f.pixels[0] | f.pixels[1] << 4 | f.pixels[2] << 8;
    EXPECT_GT(n, last);
    EXPECT_EQ(f.pixels[kWidth * kHeight / 2], n % 13);
    EXPECT_EQ(f.pixels[kWidth * kHeight - 1], n % 13);
    last = n;
  }
  writer.join();
}

// A publish copies only the rows written since its frame was last filled, and the reader
// compares only those written since the frame it last took: whichever frames it skips, each
// frame it takes is the surface as published, and the changed tiles are exactly those that
// differ from the frame before, each with the rectangle of its differing pixels.
TEST(FrameSlots, OnlyWrittenTilesAreCopiedAndComparedYetEveryFrameIsWhole) {
  auto slots = std::make_unique<FrameSlots>();
  auto s = std::make_unique<Surface>();
  auto before = std::make_unique<Frame>();
  Changes changes;
  std::uint32_t seed = 7;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
  };
  for (int step = 0; step < 300; ++step) {
    for (int k = next(6); k > 0; --k) {
      const int x = next(kWidth), y = next(kHeight);
      if (next(4) == 0)
        raster::bar(*s, x, y, x + next(90), y + next(40), next(16));
      else
        s->put(x, y, next(16));
    }
    if (step % 37 == 0) s->load_register(next(64), next(64), next(64), next(64));
    slots->publish(*s);
    if (next(3) == 0) continue;  // a frame the reader never sees
    if (!slots->take()) continue;
    const Frame& f = slots->front();
    ASSERT_TRUE(std::equal(f.pixels.begin(), f.pixels.end(), s->data())) << "step " << step;
    ASSERT_EQ(f.palette, s->shown_palette());
    changes.track(f);
    for (int ty = 0; ty < changes.rows(); ++ty)
      for (int tx = 0; tx < changes.columns(); ++tx) {
        const Area tile{tx * T, ty * T, T, T};
        Area want = f.palette != before->palette || step == 0 ? tile : Area{};
        if (want.w == 0) {
          int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
          for (int y = tile.y; y < tile.y + T; ++y)
            for (int x = tile.x; x < tile.x + T; ++x)
              if (f.pixels[y * kWidth + x] != before->pixels[y * kWidth + x])
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
          if (x1 >= 0) want = Area{x0, y0, x1 + 1 - x0, y1 + 1 - y0};
        }
        ASSERT_EQ(changes.tiles()[ty * changes.columns() + tx] != 0, want.w > 0)
            << "step " << step << ", tile " << tx << ", " << ty;
        ASSERT_EQ(changes.differing(tile), want) << "step " << step << ", tile " << tx << ", " << ty;
      }
    *before = f;
  }
}

// Every way of writing the surface marks at least the rows of the pixels it changes, so a
// reader finds every change: the stamps say so, and the changed tiles tracked from the surface
// leave the frame shown equal to it.
TEST(WriteStamps, EveryDrawingCallStampsWhatItChanges) {
  std::int16_t star[] = {320, 20, 380, 460, 240, 180, 400, 180, 260, 460};
  std::int16_t off[] = {-500, -40, 900, 100, 300, 700};
  std::vector<std::uint8_t> block(raster::imagesize(0, 0, 39, 29), 11);
  block[0] = 39, block[1] = 0, block[2] = 29, block[3] = 0;
  struct Call {
    const char* name;
    void (*draw)(Surface&, std::int16_t*, std::int16_t*, const std::uint8_t*);
  };
  const Call calls[] = {
      {"put", [](Surface& s, auto, auto, auto) { s.put(639, 479, 3); }},
      {"bar", [](Surface& s, auto, auto, auto) { raster::bar(s, 700, 30, 100, 10, 4); }},
      {"line", [](Surface& s, auto, auto, auto) { raster::line(s, -90, 500, 650, 3, 5, 1); }},
      {"thick line", [](Surface& s, auto, auto, auto) { raster::line(s, 17, 15, 17, 300, 6, 3); }},
      {"rectangle", [](Surface& s, auto, auto, auto) { raster::rectangle(s, 15, 15, 47, 600, 7, 3); }},
      {"circle", [](Surface& s, auto, auto, auto) { raster::circle(s, 320, 240, 100, 9, 3); }},
      {"clipped circle", [](Surface& s, auto, auto, auto) { raster::circle(s, 630, 5, 40, 10, 1); }},
      {"pieslice", [](Surface& s, auto, auto, auto) { raster::pieslice(s, 100, 400, 30, 300, 90, 1, 2, 3); }},
      {"fillpoly", [](Surface& s, std::int16_t* a, auto, auto) { raster::fillpoly(s, 5, a, 12, 13, 1); }},
      {"fillpoly off the surface",
       [](Surface& s, auto, std::int16_t* b, auto) { raster::fillpoly(s, 3, b, 14, 1, 3); }},
      {"drawpoly", [](Surface& s, std::int16_t* a, auto, auto) { raster::drawpoly(s, 5, a, 15, 3); }},
      {"floodfill", [](Surface& s, auto, auto, auto) { raster::floodfill(s, 320, 240, 9, 8); }},
      {"floodfill outside", [](Surface& s, auto, auto, auto) { raster::floodfill(s, 0, 0, 9, 2); }},
      {"putimage",
       [](Surface& s, auto, auto, const std::uint8_t* b) { raster::putimage(s, 620, -10, b, 0); }},
      {"putimage xor",
       [](Surface& s, auto, auto, const std::uint8_t* b) { raster::putimage(s, 300, 200, b, 1); }},
      {"putpixel", [](Surface&, auto, auto, auto) { putpixel(5, 470, 12); }},
      {"stroked text",
       [](Surface&, auto, auto, auto) {
         settextstyle(10, 0, 4);
         outtextxy(100, 300, "FLAGS");
       }},
      {"built-in text",
       [](Surface&, auto, auto, auto) {
         settextstyle(0, 0, 2);
         outtextxy(400, 100, "8x8");
       }},
      {"the tests' noise", [](Surface& s, auto, auto, auto) { testkit::fill_noise(s, 9); }},
      {"clear", [](Surface& s, auto, auto, auto) { s.clear(); }},
  };
  testkit::Canvas cv;
  Surface& s = cv.surface();
  Changes changes;
  changes.track(s);
  for (int pass = 0; pass < 2; ++pass)  // the second pass draws over the first one's pictures
    for (const Call& c : calls) {
      SCOPED_TRACE(c.name);
      const std::vector<std::uint8_t> was(s.data(), s.data() + kWidth * kHeight);
      const std::uint64_t then = s.written().now;
      c.draw(s, star, off, block.data());
      const WriteStamps& w = s.written();
      int changed = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          if (s.pixel(x, y) == was[y * kWidth + x]) continue;
          ++changed;
          ASSERT_GT(w.row[y], then) << "pixel " << x << ", " << y;
        }
      if (pass == 0 && std::string_view(c.name) != "clear") {
        EXPECT_GT(changed, 0) << "the call drew nothing";
      }
      changes.track(s);
      ASSERT_TRUE(std::equal(s.data(), s.data() + kWidth * kHeight, changes.shown().pixels.begin()))
          << "a change the tracker missed";
    }
}

}  // namespace
}  // namespace flagshow
