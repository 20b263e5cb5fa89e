// SPDX-License-Identifier: GPL-2.0-or-later
// The line-and-flood flags, the stamped-star flag of the USA, Togo's star and Israel's thick star.
//
// Each painter is run over a noisy surface (every colour everywhere, red included), entered with
// drawing colour 4 as the show enters it. Most checks read whole rows or columns as runs of one
// colour, so a fill that leaks through a line, stops short or leaves stale pixels shows up as a
// wrong run.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "flags/flags.h"
#include "flags/star_buffer.h"
#include "platform/graphics.h"
#include "platform/surface.h"
#include "show/show.h"
#include "tests/testkit.h"

namespace flagshow {
namespace {

struct Span {
  int colour;
  int length;
  friend bool operator==(const Span&, const Span&) = default;
};

void PrintTo(const Span& r, std::ostream* os) {
  *os << r.colour << "x" << r.length;
}

std::vector<Span> runs(const Surface& s, int x0, int y0, int dx, int dy, int n) {
  std::vector<Span> out;
  for (int i = 0; i < n; ++i) {
    const int c = s.pixel(x0 + i * dx, y0 + i * dy);
    if (out.empty() || out.back().colour != c) {
      out.push_back({c, 1});
    } else {
      ++out.back().length;
    }
  }
  return out;
}

std::vector<Span> row_runs(const Surface& s, int y) {
  return runs(s, 0, y, 1, 0, kWidth);
}
std::vector<Span> column_runs(const Surface& s, int x) {
  return runs(s, x, 0, 0, 1, kHeight);
}

std::vector<int> colours_of(const std::vector<Span>& rs) {
  std::vector<int> out;
  for (const Span& r : rs) out.push_back(r.colour);
  return out;
}

struct Px {
  int x, y, colour;
};

void expect_pixels(const Surface& s, const std::vector<Px>& cases) {
  for (const Px& p : cases) EXPECT_EQ(s.pixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
}

// Where a side of a hoist triangle with its apex at (apex_x, 239) crosses row y.
double hoist_edge(int apex_x, int y) {
  return y <= 239 ? apex_x * y / 239.0 : apex_x * (479 - y) / 240.0;
}

class Flags : public testing::Test {
 protected:
  void paint(void (*painter)(), const std::string& name) {
    testkit::fill_noise(cv.surface());
    setcolor(4);
    painter();
    testkit::dump(cv.surface(), "flags3-" + name);
  }
  const Surface& s() { return cv.surface(); }

  testkit::Canvas cv;
};

TEST_F(Flags, BahrainZigzagSplitsWhiteHoistFromRedFlyOnEveryRow) {
  paint(showbahr, "bahrain");
  EXPECT_EQ(y, 480);  // the loop ran for y = 0, 20, ..., 460: 24 lines
  for (int r = 0; r < kHeight; ++r) {
    const std::vector<Span> rs = row_runs(s(), r);
    ASSERT_EQ(colours_of(rs), (std::vector<int>{15, 4})) << "row " << r;
    // The zigzag runs 170 -> 130 on even segments and back on odd ones, 2 columns per row.
    const int t = r % 20;
    const int zig = (r / 20) % 2 == 0 ? 170 - 2 * t : 130 + 2 * t;
    EXPECT_NEAR(rs[0].length, zig, 2) << "row " << r;
  }
  expect_pixels(s(), {{170, 0, 4}, {130, 20, 4}, {129, 20, 15}, {130, 460, 4}, {129, 460, 15}});
  EXPECT_EQ(s().state().colour, 4);
}

// Hoist triangles whose sides share the fill colour: every row is the triangle from the left edge
// to its side, then the band below, with no trace of the triangle's colour further right.
struct HoistCase {
  const char* name;
  void (*painter)();
  int apex_x;
  int colour;
  int (*band)(int row);
};

class HoistTriangle : public Flags, public testing::WithParamInterface<HoistCase> {};

TEST_P(HoistTriangle, FillsFromTheLeftEdgeToItsSidesOverEveryBand) {
  const HoistCase& c = GetParam();
  paint(c.painter, c.name);
  for (int r = 0; r < kHeight; ++r) {
    const std::vector<Span> rs = row_runs(s(), r);
    ASSERT_EQ(colours_of(rs), (std::vector<int>{c.colour, c.band(r)})) << "row " << r;
    EXPECT_NEAR(rs[0].length - 1, hoist_edge(c.apex_x, r), 2.5) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, HoistTriangle,
    testing::Values(HoistCase{"czech", showczick, 269, 5, [](int r) { return r < 239 ? 15 : 4; }},
                    HoistCase{"sudan", showsudan, 213, 2,
                              [](int r) { return r < 159   ? 4
                                                 : r < 319 ? 15
                                                           : 0; }}),
    [](const testing::TestParamInfo<HoistCase>& i) { return std::string(i.param.name); });

TEST_F(Flags, CzechSidesTakeTheBlueLoadedAfterThem) {
  paint(showczick, "czech");
  EXPECT_EQ(s().shown(5), (Rgb6{3, 15, 23}));
  expect_pixels(
      s(),
      {{0, 0, 5}, {269, 239, 5}, {0, 479, 5}, {10, 10, 5}, {100, 300, 5}, {300, 100, 15}, {300, 400, 4}});
}

TEST_F(Flags, KuwaitTrapezoidEndsStraightAtTheWhiteBand) {
  paint(showkuyt, "kuwait");
  for (int r = 0; r < kHeight; ++r) {
    const std::vector<Span> rs = row_runs(s(), r);
    if (r >= 160 && r <= 318) {
      // Black right up to the band's straight left edge at x = 143, no green between.
      ASSERT_EQ(rs, (std::vector<Span>{{0, 143}, {15, 497}})) << "row " << r;
    } else if (r < 159 || r > 319) {
      ASSERT_EQ(colours_of(rs), (std::vector<int>{0, r < 159 ? 2 : 4})) << "row " << r;
      EXPECT_NEAR(rs[0].length - 1, hoist_edge(213, r), 2.5) << "row " << r;
    }
  }
}

TEST_F(Flags, BahamasBlackTriangleKeepsOnePixelGreenSides) {
  paint(showbahama, "bahamas");
  for (int r = 5; r < kHeight - 5; ++r) {
    const std::vector<Span> rs = row_runs(s(), r);
    const int band = r < 159 ? 9 : r < 319 ? 14 : 9;
    ASSERT_EQ(colours_of(rs), (std::vector<int>{0, 2, band})) << "row " << r;
    EXPECT_EQ(rs[1].length, 1) << "row " << r;
    EXPECT_NEAR(rs[0].length, hoist_edge(213, r), 1.5) << "row " << r;
  }
}

TEST_F(Flags, JamaicaTrianglesAreSeparatedByYellow) {
  paint(showjamica, "jamaica");
  expect_pixels(s(), {{1, 150, 0},
                      {638, 150, 0},
                      {150, 1, 2},
                      {150, 478, 2},
                      {100, 240, 0},
                      {540, 240, 0},
                      {320, 100, 2},
                      {320, 380, 2},
                      {319, 239, 14},
                      {60, 45, 14},
                      {579, 45, 14},
                      {60, 434, 14},
                      {579, 434, 14},
                      {0, 0, 14},
                      {639, 479, 14},
                      {290, 239, 14},
                      {319, 210, 14}});
  // No black pixel touches a green one, not even at a corner.
  for (int yy = 0; yy < kHeight; ++yy) {
    for (int xx = 0; xx < kWidth; ++xx) {
      if (s().pixel(xx, yy) != 0) continue;
      for (int ny = yy - 1; ny <= yy + 1; ++ny)
        for (int nx = xx - 1; nx <= xx + 1; ++nx)
          if (Surface::inside(nx, ny)) {
            ASSERT_NE(s().pixel(nx, ny), 2) << "black (" << xx << ", " << yy << ")";
          }
    }
  }
}

TEST_F(Flags, KangoYellowBandRunsUnbrokenCornerToCorner) {
  paint(showkango, "kango");
  for (int r = 0; r < kHeight; ++r) {
    const std::vector<Span> rs = row_runs(s(), r);
    ASSERT_EQ(colours_of(rs), (std::vector<int>{2, 14, 4})) << "row " << r;
    EXPECT_GE(rs[1].length, 310) << "row " << r;
  }
  expect_pixels(s(), {{0, 479, 2}, {319, 0, 2}, {639, 0, 4}, {319, 479, 4}, {320, 240, 14}});
}

TEST_F(Flags, SeychellesWedgesFanFromTheCornerWithWhiteAlongTheBottom) {
  paint(showseyche, "seychelles");
  for (int c : {40, 100, 200, 300, 400, 500, 600, 629}) {
    const std::vector<Span> rs = column_runs(s(), c);
    std::vector<int> expect = {14, 1, 4, 1, 2, 1, 15};
    if (c < 319) expect.insert(expect.begin(), 1);  // the blue wedge, merged with its own line
    ASSERT_EQ(colours_of(rs), expect) << "column " << c;
    // The diagonal, third and fourth lines cross each column in one pixel.
    for (std::size_t i = rs.size() - 6; i < rs.size(); i += 2) EXPECT_EQ(rs[i].length, 1) << "column " << c;
  }
  expect_pixels(s(),
                {{10, 10, 1}, {629, 2, 14}, {629, 319, 4}, {629, 429, 2}, {629, 479, 15}, {639, 479, 15}});
}

// The star block the USA flag captures: 24 x 21 pixels, top-left corner (308, 163).
constexpr int kStarW = 24, kStarH = 21;

TEST_F(Flags, UsaStampsTwentyFourWhiteStarsOnTheBlueCanton) {
  paint(showusa, "usa");
  // Every star block is the same white star on blue: no black anywhere, no box, no margin lost.
  std::vector<int> first;
  for (int i = 0; i <= 5; ++i) {
    for (int j = 0; j <= 3; ++j) {
      const int sx = i * 40 + (j % 2) * 20 + 20, sy = j * 50 + 20;
      std::vector<int> block;
      for (int yy = sy - 1; yy <= sy + kStarH; ++yy)
        for (int xx = sx - 1; xx <= sx + kStarW; ++xx) block.push_back(s().pixel(xx, yy));
      if (first.empty()) first = block;
      EXPECT_EQ(block, first) << "star at (" << sx << ", " << sy << ")";
      EXPECT_EQ(s().pixel(sx + 12, sy + 12), 15) << "centre of star at (" << sx << ", " << sy << ")";
    }
  }
  int white = 0, blue = 0;
  for (int v : first) {
    ASSERT_TRUE(v == 1 || v == 15) << v;
    (v == 15 ? white : blue)++;
  }
  EXPECT_GT(white, 60);
  EXPECT_GT(blue, 300);
  // Border of the block and one pixel around it: blue.
  for (int xx = 0; xx < kStarW + 2; ++xx) {
    EXPECT_EQ(first[xx], 1);
    EXPECT_EQ(first[(kStarH + 1) * (kStarW + 2) + xx], 1);
  }
  for (int yy = 0; yy < kHeight; ++yy)
    for (int xx = 0; xx < kWidth; ++xx)
      ASSERT_NE(s().pixel(xx, yy), 0) << "black at (" << xx << ", " << yy << ")";
  expect_pixels(s(), {{284, 224, 1}, {285, 224, 4}, {284, 225, 4}, {10, 10, 1}, {270, 200, 1}});
}

TEST_F(Flags, UsaStripesAndThePaintedOverCentreStar) {
  paint(showusa, "usa");
  const std::vector<Span> stripes = {{4, 20},  {15, 40}, {4, 39},  {15, 40}, {4, 40},  {15, 40}, {4, 40},
                                     {15, 40}, {4, 40},  {15, 40}, {4, 40},  {15, 40}, {4, 21}};
  EXPECT_EQ(column_runs(s(), 400), stripes);
  EXPECT_EQ(column_runs(s(), 639), stripes);
  // Where the first star was drawn, only the stripes show.
  for (int yy = 163; yy <= 183; ++yy)
    for (int xx = 308; xx <= 331; ++xx) ASSERT_EQ(s().pixel(xx, yy), yy < 179 ? 4 : 15) << xx << ", " << yy;
  EXPECT_EQ(s().state().colour, 15);
  EXPECT_EQ(s().state().fill_colour, 1);
}

std::size_t requested = 0;
void* no_memory(std::size_t n) {
  requested = n;
  return nullptr;
}

TEST_F(Flags, UsaWithoutABufferPaintsTheFlagWithoutStars) {
  star_buffer_alloc = no_memory;
  requested = 0;
  paint(showusa, "usa-nostars");
  star_buffer_alloc = std::malloc;
  EXPECT_EQ(requested, imagesize(308, 163, 331, 183));
  for (int yy = 0; yy <= 224; ++yy)
    for (int xx = 0; xx <= 284; ++xx) ASSERT_EQ(s().pixel(xx, yy), 1) << xx << ", " << yy;
  EXPECT_EQ(column_runs(s(), 400).size(), 13u);
}

#ifdef __GLIBC__  // the C library's own count of the memory in use
TEST_F(Flags, UsaHoldsNoMemoryAfterItReturns) {
  paint(showusa, "usa");  // warm-up
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 1000; ++i) showusa();
  EXPECT_EQ(mallinfo2().uordblks, before);
}
#endif

TEST_F(Flags, TogoStarIsOutlinedInTheColourItIsEnteredWith) {
  paint(showtogo, "togo");
  EXPECT_EQ(column_runs(s(), 400), (std::vector<Span>{{2, 95}, {14, 97}, {2, 95}, {14, 97}, {2, 96}}));
  // Outer points and inner corners lie on the outline; the middle is the white fill.
  expect_pixels(s(), {{100, 130, 4},
                      {140, 197, 4},
                      {217, 183, 4},
                      {230, 106, 4},
                      {160, 72, 4},
                      {150, 150, 4},
                      {170, 135, 15},
                      {319, 287, 4},
                      {320, 287, 14},
                      {319, 288, 14},
                      {0, 0, 4}});
  for (int yy = 0; yy <= 287; ++yy)
    for (int xx = 0; xx <= 319; ++xx) {
      const int c = s().pixel(xx, yy);
      ASSERT_TRUE(c == 4 || c == 15) << xx << ", " << yy;
    }
  // Entered with another colour, the outline follows it.
  testkit::fill_noise(cv.surface());
  setcolor(1);
  showtogo();
  expect_pixels(s(), {{100, 130, 1}, {160, 72, 1}, {170, 135, 15}});
  EXPECT_EQ(s().state().colour, 1);
}

TEST_F(Flags, IsraelBandsThickStarAndOnePixelLinesAfter) {
  paint(showisrael, "israel");
  EXPECT_EQ(s().shown(5), (Rgb6{0, 10, 60}));
  EXPECT_EQ(column_runs(s(), 10), (std::vector<Span>{{15, 40}, {5, 51}, {15, 298}, {5, 51}, {15, 40}}));
  // The upward triangle's base, drawn twice 3 rows apart with 3-pixel lines, is six rows deep.
  const std::vector<Span> col = column_runs(s(), 300);
  int base = 0;
  for (int r = 0, top = 0; r < static_cast<int>(col.size()); top += col[r].length, ++r)
    if (col[r].colour == 5 && top <= 321 && top + col[r].length > 321) base = col[r].length;
  EXPECT_EQ(base, 6);
  expect_pixels(s(), {{320, 240, 15}, {320, 101, 5}, {320, 382, 5}, {300, 200, 15}, {0, 240, 15}});
  EXPECT_EQ(s().state().thickness, 1);
  setcolor(3);
  line(0, 460, 639, 460);
  for (int c : {0, 320, 639}) {
    EXPECT_EQ(s().pixel(c, 459), 15) << "column " << c;
    EXPECT_EQ(s().pixel(c, 460), 3) << "column " << c;
    EXPECT_EQ(s().pixel(c, 461), 15) << "column " << c;
  }
}

}  // namespace
}  // namespace flagshow
