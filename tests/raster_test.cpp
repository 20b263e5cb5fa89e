// SPDX-License-Identifier: GPL-2.0-or-later
// The raster routines on a bare Surface: exact pixels where the shape is defined exactly, and the
// properties the flags lean on (closed outlines, fills that stay inside them, clipping).
#include "platform/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "tests/testkit.h"

namespace flagshow {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// Gathers matching pixels as a set, so comparing two results catches a missing pixel and a stray
// one alike. The colour is matched whole, so a caller passes the stored value, 0 to 15.
Pixels pixels_of(const Surface& s, int colour) {
  Pixels p;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (s.pixel(x, y) == colour) p.insert({x, y});
  return p;
}

// Counts over the raw bytes of the surface. The count covers pixels that had the colour beforehand
// too, so callers pick a colour the test has not used for anything else, or account for it.
int count_of(const Surface& s, int colour) {
  return static_cast<int>(std::count(s.data(), s.data() + kWidth * kHeight, colour));
}

// The textbook all-octant Bresenham walk, unclipped, keeping the pixels that land on the surface.
Pixels reference_line(long x0, long y0, long x1, long y1) {
  Pixels p;
  // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1): dx = 3, dy =
  // -1, err = 2, and the walk visits (0,0), (1,0), (2,1), (3,1).
  const long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0);
  const long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long err = dx + dy;
  for (;;) {
    // Clipping is done pixel by pixel and the ends are left alone, so the error term stays that of
    // the whole line. Moving an end to the surface edge first could shift the visible steps.
    if (Surface::inside(static_cast<int>(x0), static_cast<int>(y0)))
      p.insert({static_cast<int>(x0), static_cast<int>(y0)});
    // Tested after the pixel is kept, so a line whose ends coincide still yields one pixel.
    if (x0 == x1 && y0 == y1) break;
    // Both step tests must see the error as it was before either step. Testing err again after the
    // x step would change which diagonal moves are made.
    const long e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
  return p;
}

// Edges are inclusive: a single pixel has l equal to r and t equal to b.
struct Rect {
  int l, t, r, b;
};

// Every pixel of colour c lies in [l, r] x [t, b], and the extremes are reached.
Rect extent_of(const Surface& s, int colour) {
  // The start values are inside out, so the first pixel found replaces all four. If the colour is
  // absent they come back unchanged, which no real extent can equal.
  Rect e{kWidth, kHeight, -1, -1};
  for (const auto& [x, y] : pixels_of(s, colour)) {
    e.l = std::min(e.l, x), e.r = std::max(e.r, x);
    e.t = std::min(e.t, y), e.b = std::max(e.b, y);
  }
  return e;
}

// --- bar ---------------------------------------------------------------------------------------

TEST(Bar, FillsTheRectangleWithEdgesWhateverTheCornerOrderAndClips) {
  // Corners may come in any order, and both edges belong to the bar. The clipped case keeps
  // columns 0 to 639 and rows 0 to 3, which is 2560 pixels.
  struct Case {
    int l, t, r, b;
    Rect expect;
  } cases[] = {
      {10, 20, 30, 40, {10, 20, 30, 40}},
      {30, 40, 10, 20, {10, 20, 30, 40}},
      {30, 20, 10, 40, {10, 20, 30, 40}},
      {0, 439, 639, 389, {0, 389, 639, 439}},  // lower edge given first
      {-100, -5, 700, 3, {0, 0, 639, 3}},      // clipped
      {-32768, -32768, 32767, 32767, {0, 0, 639, 479}},
  };
  for (const Case& c : cases) {
    Surface s;
    raster::bar(s, c.l, c.t, c.r, c.b, 0x1a);  // colour numbers keep their low four bits
    const Rect e = extent_of(s, 10);
    EXPECT_EQ(e.l, c.expect.l);
    EXPECT_EQ(e.t, c.expect.t);
    EXPECT_EQ(e.r, c.expect.r);
    EXPECT_EQ(e.b, c.expect.b);
    // The extent alone would accept a hollow shape; the count proves it solid. For 10..30 by
    // 20..40 that is 21 * 21 = 441 pixels.
    EXPECT_EQ(count_of(s, 10), (c.expect.r - c.expect.l + 1) * (c.expect.b - c.expect.t + 1));
  }
  Surface s;
  // Bars wholly to the right of the surface and wholly above it. Clamping their corners to the
  // nearest edge instead of dropping them would leave a stripe there.
  raster::bar(s, 700, 10, 800, 20, 3);
  raster::bar(s, 10, -20, 20, -10, 3);
  EXPECT_EQ(count_of(s, 3), 0);
}

// Row 159 belongs to both bars because edges are inclusive, so drawing order decides its colour.
// Row 158 shows that the second bar starts no higher.
TEST(Bar, TheLaterOfTwoBarsOwnsTheSharedRow) {
  Surface s;
  raster::bar(s, 0, 0, 639, 159, 5);
  raster::bar(s, 0, 159, 639, 319, 15);
  EXPECT_EQ(s.pixel(0, 158), 5);
  EXPECT_EQ(s.pixel(639, 159), 15);
  EXPECT_EQ(s.pixel(320, 319), 15);
}

// --- line --------------------------------------------------------------------------------------

TEST(Line, LightsExactlyTheVisiblePixelsOfTheUnclippedWalk) {
  // Lines with one or both ends off the surface, single points, both diagonals of the 16-bit
  // range, and lines that miss the surface altogether, for which the reference set is empty.
  const int cases[][4] = {
      {-50, 479, 639, -50},
      {0, -50, 689, 479},
      {-50, 0, 639, 529},
      {0, 529, 689, 0},
      {0, 0, 639, 479},
      {639, 479, 0, 0},
      {170, 0, 130, 20},
      {130, 460, 170, 480},
      {0, 479, 639, 319},
      {5, 5, 5, 5},
      {-5, 5, -5, 5},
      {-10, 240, 700, 240},
      {320, -10, 320, 500},
      {-32768, -32768, 32767, 32767},
      {32767, -32768, -32768, 32767},
      {-30000, 100, 30000, 101},
      {100, -30000, 101, 30000},
      {-700, -700, -1, -1},
      {640, 0, 1000, 479},
  };
  for (const auto& c : cases) {
    Surface s;
    raster::line(s, c[0], c[1], c[2], c[3], 9, 1);
    EXPECT_EQ(pixels_of(s, 9), reference_line(c[0], c[1], c[2], c[3]))
        << c[0] << "," << c[1] << " - " << c[2] << "," << c[3];
  }
  // And a spread of lines with random 16-bit ends.
  std::uint32_t st = 7;
  // A generator with a fixed seed, so a failure repeats on the next run. The upper 16 bits are
  // read as a signed value; when the low bit is clear it is divided by 40, which brings it into
  // -819..819, near the surface.
  auto next = [&st] {
    st = st * 1664525u + 1013904223u;
    return static_cast<int>(static_cast<std::int16_t>(st >> 16)) / ((st & 1) ? 1 : 40);
  };
  for (int k = 0; k < 300; ++k) {
    // The order of these calls matters. Multiplier and increment are both odd, so the low bit
    // flips on each call: starting from 7, the x values are the divided ones and the y values span
    // the full 16 bits.
    const int x0 = next(), y0 = next(), x1 = next(), y1 = next();
    Surface s;
    raster::line(s, x0, y0, x1, y1, 9, 1);
    ASSERT_EQ(pixels_of(s, 9), reference_line(x0, y0, x1, y1)) << x0 << "," << y0 << " - " << x1 << "," << y1;
  }
}

// Thickness is added across the major axis, one pixel on each side, and the ends are not
// lengthened: columns 100 to 300 give 201 columns of three pixels, rows 10 to 100 give 91 rows of
// three.
TEST(Line, ThreePixelLinesCoverAThreePixelBandAcrossTheMajorAxis) {
  Surface s;
  raster::line(s, 100, 200, 300, 200, 4, 3);
  EXPECT_EQ(extent_of(s, 4).t, 199);
  EXPECT_EQ(extent_of(s, 4).b, 201);
  EXPECT_EQ(count_of(s, 4), 3 * 201);

  Surface v;
  raster::line(v, 50, 10, 50, 100, 4, 3);
  EXPECT_EQ(extent_of(v, 4).l, 49);
  EXPECT_EQ(extent_of(v, 4).r, 51);
  EXPECT_EQ(count_of(v, 4), 3 * 91);

  Surface d;  // a steep side of a triangle: each row holds three pixels
  raster::line(d, 320, 100, 200, 320, 4, 3);
  // The line is steeper than 45 degrees, so its thickness runs along the row. The two end rows,
  // 100 and 320, are left out of the check.
  for (int y = 101; y < 320; ++y) {
    int n = 0;
    for (int x = 0; x < kWidth; ++x) n += d.pixel(x, y) == 4;
    ASSERT_EQ(n, 3) << "row " << y;
  }
}

TEST(Line, RectangleOutlinesAllFourSides) {
  Surface s;
  raster::rectangle(s, 10, 10, 20, 15, 2, 1);
  // Top and bottom are 11 pixels each. The sides span six rows, of which the corners are already
  // counted, leaving 4 each: 30 in all.
  EXPECT_EQ(count_of(s, 2), 2 * 11 + 2 * 4);
  EXPECT_EQ(s.pixel(10, 10), 2);
  EXPECT_EQ(s.pixel(20, 15), 2);
  EXPECT_EQ(s.pixel(15, 12), 0);
}

// --- circle ------------------------------------------------------------------------------------

TEST(Circle, ReachesTheRadiusOnBothAxesAndIsClosed) {
  // The last circle runs off the left and top edges, hence the clamping to 0 below. No case passes
  // the right or bottom edge, so those extents are compared unclamped.
  const int cases[][3] = {{319, 239, 80}, {319, 239, 130}, {420, 200, 130}, {100, 100, 1}, {5, 5, 37}};
  for (const auto& c : cases) {
    Surface s;
    raster::circle(s, c[0], c[1], c[2], 1, 1);
    const Rect e = extent_of(s, 1);
    EXPECT_EQ(e.l, std::max(c[0] - c[2], 0));
    EXPECT_EQ(e.r, c[0] + c[2]);
    EXPECT_EQ(e.t, std::max(c[1] - c[2], 0));
    EXPECT_EQ(e.b, c[1] + c[2]);
    EXPECT_EQ(s.pixel(c[0] + c[2], c[1]), 1);
    EXPECT_EQ(s.pixel(c[0], c[1] + c[2]), 1);
    // Closed: a fill from the centre stays inside the ring.
    raster::floodfill(s, c[0], c[1], 1, 14);
    // This corner lies outside every ring in the table, so a fill escaping through a gap would
    // colour it.
    EXPECT_EQ(s.pixel(0, 479), 0);
    // The fill must also come right up to the ring: for radius 80 about column 319, the ring is at
    // 399 and the fill ends at 398.
    EXPECT_EQ(extent_of(s, 14).r, c[0] + c[2] - 1);
  }
  Surface s;
  raster::circle(s, 319, 239, 80, 1, 1);
  EXPECT_EQ(extent_of(s, 1).t, 159);
  EXPECT_EQ(extent_of(s, 1).b, 319);
  EXPECT_EQ(s.pixel(319 + 80, 239), 1);
  EXPECT_EQ(s.pixel(319 - 80, 239), 1);
  // The outline is symmetric in all eight octants.
  for (int dy = -80; dy <= 80; ++dy)
    for (int dx = -80; dx <= 80; ++dx) ASSERT_EQ(s.pixel(319 + dx, 239 + dy), s.pixel(319 + dy, 239 + dx));
}

TEST(Circle, HugeOrFarCirclesDrawOnlyTheirVisibleArcs) {
  Surface s;
  // The radius is 99761, so the top of the circle is at row 239. At column 0, 319 columns away,
  // the arc has dropped 319 * 319 / (2 * 99761), about 0.51 rows, which rounds to row 240.
  raster::circle(s, 319, 100000, 100000 - 239, 3, 1);  // passes through (319, 239), nearly flat there
  EXPECT_EQ(s.pixel(319, 239), 3);
  EXPECT_EQ(s.pixel(0, 240), 3);
  // This circle and the next two must add nothing: one far to the left, one whose outline lies far
  // beyond every edge, one with a negative radius. The square of 2000000000 is far outside 32
  // bits.
  raster::circle(s, -2000000000, 0, 5, 3, 1);
  raster::circle(s, 319, 239, 2000000000, 3, 1);  // the surface lies wholly inside
  raster::circle(s, 319, 239, -4, 3, 1);
  // One pixel for each of the 640 columns, all from the first arc. A second pixel in a column, or
  // anything from the other three circles, would break the count.
  EXPECT_EQ(count_of(s, 3), 640);
}

// --- pieslice ----------------------------------------------------------------------------------

TEST(Pieslice, ANarrowSectorLiesJustRightOfAndAboveTheCentre) {
  // Outline and fill share colour 1, so the extent measures the whole sector. Its bottom at row
  // 239 shows that angles open upwards from the horizontal.
  Surface s;
  raster::pieslice(s, 319, 239, 0, 5, 80, 1, 1, 1);
  testkit::dump(s, "raster_sector_0_5");
  const Rect e = extent_of(s, 1);
  EXPECT_EQ(e.l, 319);
  EXPECT_EQ(e.r, 399);
  EXPECT_EQ(e.b, 239);
  EXPECT_GE(e.t, 231);  // 80 sin 5 = 7.0
  EXPECT_LE(e.t, 233);
  // 71 columns right and 2 rows up is an angle of about 1.6 degrees, inside both the sector and
  // the radius.
  EXPECT_EQ(s.pixel(390, 237), 1);
}

TEST(Pieslice, FullDiscIsFilledInsideItsOutlineAndOutlinedByTheCircle) {
  for (const int r : {1, 5, 70, 80, 130}) {
    Surface s;
    raster::pieslice(s, 319, 239, 0, 360, r, 4, 15, 1);
    Surface ring;
    raster::circle(ring, 319, 239, r, 4, 1);
    EXPECT_EQ(pixels_of(s, 4), pixels_of(ring, 4)) << r;  // no radius is drawn
    for (int y = 239 - r; y <= 239 + r; ++y) {            // each row: outline, fill, outline
      // Both walks skip background until they meet the disc. The rows checked are exactly those
      // the circle spans, so each has outline pixels to stop at.
      int l = 0, rr = kWidth - 1;
      while (s.pixel(l, y) == 0) ++l;
      while (s.pixel(rr, y) == 0) --rr;
      ASSERT_EQ(s.pixel(l, y), 4) << r << " row " << y;
      ASSERT_EQ(s.pixel(rr, y), 4) << r << " row " << y;
      for (int x = l; x <= rr; ++x) ASSERT_NE(s.pixel(x, y), 0) << r << " row " << y;
    }
  }
}

TEST(Pieslice, AnglesAreTakenModulo360Anticlockwise) {
  // Returns the whole picture, so two angle pairs count as equal when every pixel matches, edges
  // included.
  auto draw = [](int a0, int a1) {
    Surface s;
    raster::pieslice(s, 319, 239, a0, a1, 60, 2, 3, 1);
    return std::vector<std::uint8_t>(s.data(), s.data() + kWidth * kHeight);
  };
  EXPECT_EQ(draw(-90, 0), draw(270, 360));
  EXPECT_EQ(draw(370, 380), draw(10, 20));
  // An end below the start means the sweep passes through 0: 20 degrees here, not the 340 the
  // other way.
  EXPECT_EQ(draw(350, 10), draw(350, 370));
  EXPECT_EQ(draw(0, 720), draw(0, 360));
  // The smallest int is 232 modulo 360 and the largest is 127; a turn is added to the end so that
  // it follows the start, giving 487. Subtracting the raw angles would overflow an int.
  EXPECT_EQ(draw(-2147483647 - 1, 2147483647), draw(232, 487));  // no overflow, bounded
  // A sector past 180 degrees: three quadrants filled, the fourth empty apart from its edges.
  Surface s;
  raster::pieslice(s, 319, 239, 90, 360, 60, 2, 3, 1);
  testkit::dump(s, "raster_sector_90_360");
  EXPECT_EQ(s.pixel(300, 220), 3);  // upper left
  EXPECT_EQ(s.pixel(300, 260), 3);  // lower left
  EXPECT_EQ(s.pixel(340, 260), 3);  // lower right
  EXPECT_EQ(s.pixel(340, 220), 0);  // upper right
  EXPECT_EQ(s.pixel(319, 200), 2);  // the radius up
  EXPECT_EQ(s.pixel(350, 239), 2);  // the radius right
}

TEST(Pieslice, TheWheelOfTwentyFourSpokes) {
  Surface s;
  raster::circle(s, 319, 239, 80, 1, 1);
  for (int i = 0; i < 360; i += 15) raster::pieslice(s, 319, 239, i, i + 5, 80, 1, 1, 1);
  testkit::dump(s, "raster_wheel");
  // Between two spokes near the rim the background shows; inside a spoke it is blue.
  for (int i = 0; i < 360; i += 15) {
    // Directions through the middle of a spoke (5 degrees wide) and the middle of the gap after it
    // (10 degrees wide), so rounding to whole pixels cannot reach an edge.
    const double in = (i + 2.5) * 3.14159265358979 / 180, out = (i + 10) * 3.14159265358979 / 180;
    // The sine is subtracted because rows grow downwards. For i = 0 the spoke is probed at (389,
    // 236) and the gap at (388, 227), both well inside the rim at 80.
    EXPECT_EQ(s.pixel(319 + static_cast<int>(std::lround(70 * std::cos(in))),
                      239 - static_cast<int>(std::lround(70 * std::sin(in)))),
              1)
        << i;
    EXPECT_EQ(s.pixel(319 + static_cast<int>(std::lround(70 * std::cos(out))),
                      239 - static_cast<int>(std::lround(70 * std::sin(out)))),
              0)
        << i;
  }
}

// --- polygons ----------------------------------------------------------------------------------

TEST(Fillpoly, FillsInsideTheOutlineAndClips) {
  // Points are stored as x, y pairs, and the count passed below is of points, not of array
  // elements.
  const std::int16_t tri[] = {320, 100, 200, 320, 440, 320};
  Surface s;
  raster::fillpoly(s, 3, tri, 4, 14, 1);
  EXPECT_EQ(s.pixel(320, 250), 14);
  EXPECT_EQ(s.pixel(320, 100), 4);  // apex
  EXPECT_EQ(s.pixel(320, 320), 4);  // base
  EXPECT_EQ(s.pixel(199, 320), 0);
  EXPECT_EQ(s.pixel(320, 99), 0);
  // Every row between the outline is solid, and nothing lies outside it.
  for (int y = 100; y <= 320; ++y) {
    int l = 0, r = kWidth - 1;
    while (s.pixel(l, y) == 0) ++l;
    while (s.pixel(r, y) == 0) --r;
    ASSERT_EQ(s.pixel(l, y), 4);
    ASSERT_EQ(s.pixel(r, y), 4);
    for (int x = l; x <= r; ++x) ASSERT_NE(s.pixel(x, y), 0);
  }
  Surface ref;
  // The same triangle built another way: drawpoly leaves the outline open, so the last side is
  // drawn as a line before the flood. Without that side the fill would run out over the surface.
  raster::drawpoly(ref, 3, tri, 4, 1);
  raster::line(ref, 440, 320, 320, 100, 4, 1);
  raster::floodfill(ref, 320, 250, 4, 14);
  EXPECT_EQ(pixels_of(s, 14), pixels_of(ref, 14));

  // All four corners lie off the surface, so no part of the outline is visible and the fill covers
  // every pixel.
  const std::int16_t big[] = {-1000, -1000, 2000, -1000, 2000, 2000, -1000, 2000};
  Surface b;
  raster::fillpoly(b, 4, big, 4, 6, 1);
  EXPECT_EQ(count_of(b, 6), kWidth * kHeight);
}

TEST(Fillpoly, DegenerateCountsDrawNothingOrAPointOrALine) {
  const std::int16_t pts[] = {10, 10, 20, 10, 20, 20};
  Surface s;
  raster::fillpoly(s, 0, pts, 4, 4, 1);
  raster::fillpoly(s, -5, pts, 4, 4, 1);
  raster::drawpoly(s, 0, pts, 4, 1);
  EXPECT_EQ(count_of(s, 4), 0);
  raster::drawpoly(s, 1, pts, 4, 1);
  EXPECT_EQ(pixels_of(s, 4), (Pixels{{10, 10}}));
  raster::fillpoly(s, 2, pts, 4, 4, 1);
  // Columns 10 to 20 make 11 pixels; the point drawn before, (10,10), is one of them.
  EXPECT_EQ(count_of(s, 4), 11);
  Surface open;  // drawpoly does not close the outline
  raster::drawpoly(open, 3, pts, 4, 1);
  EXPECT_EQ(open.pixel(15, 15), 0);
  // Two sides of 11 pixels sharing the corner (20,10) make 21. The diagonal back to the start
  // would pass through (15,15).
  EXPECT_EQ(count_of(open, 4), 21);
}

TEST(Fillpoly, SelfCrossingStarCompletesWithAFloodOfItsCentre) {
  const std::int16_t star[] = {309, 170, 330, 171, 314, 181, 320, 164, 327, 182};
  Surface s;
  raster::fillpoly(s, 5, star, 15, 15, 1);
  // If fillpoly already coloured the centre, the seed sits on the border colour and nothing
  // happens; if it left the centre empty, the flood fills it up to the outline.
  raster::floodfill(s, 320, 175, 15, 15);
  EXPECT_EQ(s.pixel(320, 175), 15);
  // The extremes are those of the five points themselves, so a flood leaking out between the
  // crossing lines would show up here.
  const Rect e = extent_of(s, 15);
  EXPECT_EQ(e.l, 309);
  EXPECT_EQ(e.r, 330);
  EXPECT_EQ(e.t, 164);
  EXPECT_EQ(e.b, 182);
}

// --- floodfill ---------------------------------------------------------------------------------

TEST(Floodfill, FillsTheRegionAroundTheSeedUpToTheBorder) {
  // The draw functions capture nothing, so they convert to plain function pointers. A coordinate
  // of -1 in unchanged or reached skips that check.
  struct Case {
    const char* name;
    void (*draw)(Surface&);
    int seed_x, seed_y, border, fill;
    int expect_filled;  // pixels in the fill colour afterwards, -1: not checked
    std::pair<int, int> unchanged;
    std::pair<int, int> reached = {-1, -1};
  } cases[] = {
      {"diagonal line is a barrier",
       [](Surface& s) { raster::line(s, 0, 0, 639, 479, 4, 1); },
       600,
       10,
       4,
       2,
       -1,
       {10, 400}},
      {"shallow diagonal is a barrier",
       [](Surface& s) { raster::line(s, 0, 479, 639, 319, 1, 1); },
       629,
       319,
       1,
       2,
       -1,
       {629, 400}},
      {"through several colours",
       [](Surface& s) {
         // The seed lies left of two lines that meet at (213,239), with the surface edge closing
         // the third side. Only the border colour stops the fill, so it must cross the change of
         // bar colour.
         raster::bar(s, 0, 0, 639, 159, 4);
         raster::bar(s, 0, 160, 639, 319, 15);
         raster::line(s, 0, 0, 213, 239, 2, 1);
         raster::line(s, 0, 479, 213, 239, 2, 1);
       },
       10,
       30,
       2,
       2,
       -1,
       {300, 100}},
      {"whole surface",
       [](Surface& s) {
         // Turning every 4 into 6 removes the border colour, so nothing may stop the fill. Since 6
         // is also the fill colour, the fill must get past pixels that already hold it.
         testkit::fill_noise(s, 3);
         for (int y = 0; y < kHeight; ++y)
           for (int x = 0; x < kWidth; ++x)
             if (s.pixel(x, y) == 4) s.put(x, y, 6);
       },
       0,
       0,
       4,
       6,
       kWidth * kHeight,
       {-1, -1}},
      {"fill colour equal to border",
       [](Surface& s) {
         // A new surface is all 0, which is the border colour here. Without this bar the seed
         // would sit on the border and nothing would be filled.
         raster::bar(s, 0, 0, 639, 479, 2);
         raster::line(s, 0, 0, 213, 239, 0, 1);
         raster::line(s, 0, 479, 213, 239, 0, 1);
       },
       10,
       30,
       0,
       0,
       -1,
       {300, 100}},
      {"strip between lines running off the surface",
       [](Surface& s) {
         // Both lines leave the surface, so its edges close the strip at each end. The fill has to
         // follow the strip from the top left corner to (638,478).
         raster::bar(s, 0, 0, 639, 479, 1);
         raster::line(s, 0, -50, 689, 479, 15, 1);
         raster::line(s, -50, 0, 639, 529, 15, 1);
       },
       1,
       1,
       15,
       15,
       -1,
       {600, 10},
       {638, 478}},
      {"seed on the border",
       [](Surface& s) { raster::line(s, 0, 5, 639, 5, 4, 1); },
       100,
       5,
       4,
       9,
       0,
       {100, 100}},
      {"seed off the surface", [](Surface&) {}, -1, 10, 4, 9, 0, {0, 10}},
      {"seed below the surface", [](Surface&) {}, 10, 480, 4, 9, 0, {10, 479}},
  };
  for (const Case& c : cases) {
    Surface s;
    c.draw(s);
    // Copied after the shape is drawn and before the fill, so every difference found below is the
    // fill's doing.
    const Surface before = s;
    raster::floodfill(s, c.seed_x, c.seed_y, c.border, c.fill);
    std::string png = std::string("raster_flood_") + c.name;
    std::replace(png.begin(), png.end(), ' ', '_');
    testkit::dump(s, png);
    if (c.expect_filled >= 0) {
      EXPECT_EQ(count_of(s, c.fill), c.expect_filled) << c.name;
    }
    if (c.unchanged.first >= 0) {
      EXPECT_EQ(s.pixel(c.unchanged.first, c.unchanged.second),
                before.pixel(c.unchanged.first, c.unchanged.second))
          << c.name;
    }
    if (c.reached.first >= 0) {
      EXPECT_EQ(s.pixel(c.reached.first, c.reached.second), c.fill) << c.name;
    }
    // Border pixels never change; every pixel is a valid colour number again.
    for (int i = 0; i < kWidth * kHeight; ++i) {
      ASSERT_LT(s.data()[i], 16) << c.name;
      if (before.data()[i] == (c.border & 15)) {
        ASSERT_EQ(s.data()[i], before.data()[i]) << c.name;
      }
    }
  }
}

TEST(Floodfill, ReachesPastPixelsAlreadyInTheFillColour) {
  // A fill-coloured wall across the surface and fill-coloured noise: the fill passes them.
  Surface s;
  testkit::fill_noise(s, 9);
  for (int y = 0; y < kHeight; ++y)  // no border pixels at all
    for (int x = 0; x < kWidth; ++x)
      if (s.pixel(x, y) == 4) s.put(x, y, 5);
  // The wall cuts the surface in two. A fill that took pixels in its own colour as finished would
  // stop at row 200 and leave the rows below unfilled.
  raster::bar(s, 0, 200, 639, 200, 7);
  raster::floodfill(s, 5, 5, 4, 7);
  EXPECT_EQ(count_of(s, 7), kWidth * kHeight);
}

TEST(Floodfill, StopsAtTheTriangleSidesAndTheSurfaceEdge) {
  // The hoist triangle: the fill covers the region left of the two sides and nothing right of them.
  Surface s;
  raster::line(s, 0, 0, 213, 239, 2, 1);
  raster::line(s, 0, 479, 213, 239, 2, 1);
  raster::floodfill(s, 10, 30, 2, 6);
  testkit::dump(s, "raster_triangle");
  for (int y = 0; y < kHeight; ++y) {
    // The first outline column of the row. The two lines together cover rows 0 to 479, so each row
    // has one; in row 0 it is column 0 and the left-hand check is empty.
    int side = 0;
    while (side < kWidth && s.pixel(side, y) != 2) ++side;
    for (int x = 0; x < side; ++x) ASSERT_EQ(s.pixel(x, y), 6) << x << "," << y;
    for (int x = side; x < kWidth; ++x) ASSERT_NE(s.pixel(x, y), 6) << x << "," << y;
  }
}

// --- image blocks ------------------------------------------------------------------------------

TEST(Image, SizeIsHeaderPlusOneBytePerPixelUpToTheSurfaceSize) {
  // Columns 308 to 331 and rows 163 to 183 make 24 * 21 = 504 pixels plus the 4-byte header. One
  // column or row beyond the surface size leaves the header alone.
  const struct {
    int l, t, r, b;
    unsigned size;
  } cases[] = {
      {308, 163, 331, 183, 508},
      {331, 183, 308, 163, 508},
      {0, 0, 639, 479, 4 + 640 * 480},
      {0, 0, 640, 479, 4},
      {0, 0, 639, 480, 4},
      {5, 5, 5, 5, 5},
      {-2147483647 - 1, 0, 2147483647, 0, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(raster::imagesize(c.l, c.t, c.r, c.b), c.size) << c.l << "," << c.t;

  Surface s;
  // The 0xee filler reveals any write past the header. The header holds width and height less one
  // as 16-bit values, so an empty block has -1 in both, four bytes of 0xff.
  std::vector<std::uint8_t> buf(16, 0xee);
  raster::getimage(s, 0, 0, 640, 10, buf.data());  // too large: the header of an empty block alone
  std::vector<std::uint8_t> expect(16, 0xee);
  for (int i = 0; i < 4; ++i) expect[i] = 0xff;
  EXPECT_EQ(buf, expect);
}

TEST(Image, CapturesOffSurfacePixelsAsZeroAndStampsClipped) {
  Surface s;
  raster::bar(s, 0, 0, 639, 479, 9);
  // Four columns by two rows: 4 + 8 = 12 bytes. Row -1 is off the surface and reads as zeros; row
  // 0 has two zeros and then the pixels of columns 0 and 1.
  std::vector<std::uint8_t> buf(raster::imagesize(-2, -1, 1, 0));
  raster::getimage(s, -2, -1, 1, 0, buf.data());
  EXPECT_EQ(buf, (std::vector<std::uint8_t>{3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 9}));

  Surface d;
  raster::putimage(d, 637, 478, buf.data(), 0);  // only the top-left 3 x 2 of the block lands
  EXPECT_EQ(count_of(d, 9), 1);
  EXPECT_EQ(d.pixel(639, 479), 9);
  // Now just the block's last column of its second row is visible, and it lands on (0,0).
  raster::putimage(d, -3, -1, buf.data(), 0);
  EXPECT_EQ(d.pixel(0, 0), 9);
}

TEST(Image, PutimageCombinesWithEachOperation) {
  // The operations are worked against a background of 3. For the pixel 6: copy 6, exclusive or 5,
  // or 7, and 2, inverted 9. The unlisted operation 99 acts as a copy.
  const std::uint8_t block[] = {3, 0, 0, 0, 0, 15, 6, 0x1a};  // 4 x 1; 0x1a stamps as 10
  const struct {
    int op;
    std::uint8_t expect[4];
  } cases[] = {
      {0, {0, 15, 6, 10}}, {1, {3, 12, 5, 9}}, {2, {3, 15, 7, 11}},
      {3, {0, 3, 2, 2}},   {4, {15, 0, 9, 5}}, {99, {0, 15, 6, 10}},
  };
  for (const auto& c : cases) {
    Surface s;
    raster::bar(s, 0, 0, 639, 479, 3);
    raster::putimage(s, 10, 10, block, c.op);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.pixel(10 + i, 10), c.expect[i]) << "op " << c.op << " px " << i;
    EXPECT_EQ(s.pixel(14, 10), 3);
  }
  // The bytes 0x80, 0x02 are 640, low byte first, and the header stores the width less one. The
  // array ends after the header, so reading any pixel would run past it.
  const std::uint8_t huge[] = {0x80, 0x02, 0, 0};  // claims 641 wide: ignored, nothing read
  Surface s;
  raster::putimage(s, 0, 0, huge, 0);
  EXPECT_EQ(count_of(s, 0), kWidth * kHeight);
}

TEST(Image, StampingAStarWithOrKeepsWhiteAndShowsBlueThroughBlack) {
  const std::int16_t star[] = {309, 170, 330, 171, 314, 181, 320, 164, 327, 182};
  Surface s;
  raster::fillpoly(s, 5, star, 15, 15, 1);
  raster::floodfill(s, 320, 175, 15, 15);
  // The block leaves a margin of one black pixel round the star, whose points span columns 309 to
  // 330 and rows 164 to 182.
  std::vector<std::uint8_t> img(raster::imagesize(308, 163, 331, 183));
  ASSERT_EQ(img.size(), 508u);
  raster::getimage(s, 308, 163, 331, 183, img.data());
  raster::bar(s, 0, 0, 639, 479, 4);
  raster::bar(s, 0, 0, 284, 224, 1);
  // Odd rows shift by 20 columns. The last block ends at column 263 and row 190, inside the
  // canton, and no two overlap. Operation 2 is or: 1 | 15 = 15 keeps white, 1 | 0 = 1 keeps blue.
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j) raster::putimage(s, i * 40 + (j % 2) * 20 + 20, j * 50 + 20, img.data(), 2);
  testkit::dump(s, "raster_stars");
  int white = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int p = s.pixel(x, y);
      ASSERT_TRUE(p == 1 || p == 15 || (p == 4 && (x > 284 || y > 224))) << x << "," << y;
      white += p == 15;
    }
  // Equality holds because the 24 stamps neither overlap nor get clipped. The count starts 4 bytes
  // in, past the header, so that a size byte is not taken for a pixel.
  EXPECT_EQ(white, 24 * std::count(img.begin() + 4, img.end(), 15));
  EXPECT_EQ(s.pixel(20, 20), 1);  // block corner: black in the block, blue on the canton
}

}  // namespace
}  // namespace flagshow
