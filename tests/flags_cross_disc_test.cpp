// SPDX-License-Identifier: GPL-2.0-or-later
// The cross and disc flags checked over the whole picture: every pixel is compared with the flag's
// geometry, leaving out only a pixel or so on each side of a slanted or curved edge, where the
// exact rasterisation is free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "flags/flags.h"
#include "platform/graphics.h"
#include "platform/surface.h"
#include "show/show.h"
#include "tests/testkit.h"

namespace flagshow {
namespace {

constexpr int kSkip = -1;
constexpr Rgb6 kDarkBlue{3, 15, 22};
constexpr Rgb6 kEntryReg5{63, 0, 63};  // what register 5 holds on entry, unlike any painter's load

// Paints a flag as the show does: over the previous picture (noise here), entered with drawing
// colour 4, some other fill, and an earlier load in register 5.
struct Painted {
  testkit::Canvas cv;
  Painted(void (*painter)(), const char* name) {
    testkit::fill_noise(cv.surface(), 5);
    setrgbpalette(5, kEntryReg5.r, kEntryReg5.g, kEntryReg5.b);
    setcolor(4);
    setfillstyle(1, 9);
    painter();
    testkit::dump(cv.surface(), name);
  }
  const Surface& s() { return cv.surface(); }
};

// Compares every pixel with expect(x, y), which may answer kSkip; empty when all match.
std::string mismatches(const Surface& s, const std::function<int(int, int)>& expect) {
  std::ostringstream out;
  int count = 0;
  for (int py = 0; py < kHeight; ++py) {
    for (int px = 0; px < kWidth; ++px) {
      const int want = expect(px, py);
      if (want != kSkip && s.pixel(px, py) != want && count++ < 8) {
        out << "(" << px << ", " << py << ") is " << int(s.pixel(px, py)) << ", want " << want << "\n";
      }
    }
  }
  if (count) out << count << " pixels wrong";
  return out.str();
}

bool within(int v, int lo, int hi) {
  return v >= lo && v <= hi;
}

double distance(int px, int py, int cx, int cy) {
  return std::hypot(px - cx, py - cy);
}

// Inside and outside a disc of radius r, with the pixel either side of its edge left free.
int disc(double d, int r, int in, int out) {
  return d < r - 1.2 ? in : d > r + 1.2 ? out : kSkip;
}

// ---- Nordic crosses ----------------------------------------------------------------------------

struct Nordic {
  void (*painter)();
  const char* name;
  int field, cross, corner;  // corner kSkip: no corner fields
  Rgb6 reg5;                 // register 5 afterwards, where the flag uses colour 5
  friend void PrintTo(const Nordic& n, std::ostream* os) { *os << n.name; }
};

class NordicCross : public testing::TestWithParam<Nordic> {};

// Centred on (213, 239) with 61-pixel arms running edge to edge; the corner fields stop 40 pixels
// short of the centre lines and leave 9-pixel strips of the field beside every arm.
TEST_P(NordicCross, ArmsAndCornerFields) {
  const Nordic& n = GetParam();
  Painted p(n.painter, n.name);
  EXPECT_EQ(mismatches(p.s(),
                       [&](int px, int py) {
                         if (within(py, 209, 269) || within(px, 183, 243)) return n.cross;
                         if (n.corner != kSkip && (px <= 173 || px >= 253) && (py <= 199 || py >= 279)) {
                           return n.corner;
                         }
                         return n.field;
                       }),
            "");
  if (n.field == 5 || n.cross == 5 || n.corner == 5) {
    EXPECT_EQ(p.s().shown(5), n.reg5);
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, NordicCross,
                         testing::Values(Nordic{showden, "denmark", 4, 15, kSkip, {}},
                                         Nordic{showswed, "sweden", 3, 14, kSkip, {}},
                                         Nordic{showice, "iceland", 15, 4, 5, kDarkBlue},
                                         Nordic{shownorway, "norway", 15, 5, 4, kDarkBlue}),
                         [](const testing::TestParamInfo<Nordic>& i) { return std::string(i.param.name); });

// The red field ends at column 425 and the white right third starts at 426. The cross is centred
// on (213, 239): the upright arm over rows 80-399, the cross-bar over columns 80-346.
TEST(CrossFlags, Switzerland) {
  Painted p(showswiz, "switzerland");
  EXPECT_EQ(mismatches(p.s(),
                       [](int px, int py) {
                         if (px >= 426) return 15;
                         if (within(px, 183, 243) && within(py, 80, 399)) return 15;
                         if (within(px, 80, 346) && within(py, 209, 269)) return 15;
                         return 4;
                       }),
            "");
}

// White bands 2, 4, 6 and 8 at rows 53-106, 159-212, 266-319 and 372-426 on blue; bands 2 and 4
// start at column 213, right of the canton. The canton's cross: its bar over rows 106-159 reaching
// column 213, its upright arm over columns 80-132 down to row 266.
TEST(CrossFlags, Greece) {
  Painted p(showgreece, "greece");
  EXPECT_EQ(mismatches(p.s(),
                       [](int px, int py) {
                         if ((within(py, 53, 106) || within(py, 159, 212)) && px >= 213) return 15;
                         if (within(py, 266, 319) || within(py, 372, 426)) return 15;
                         if (within(py, 106, 159) && px <= 213) return 15;
                         if (within(px, 80, 132) && py <= 266) return 15;
                         return 5;
                       }),
            "");
  EXPECT_EQ(p.s().shown(5), (Rgb6{0, 10, 60}));
}

// ---- United Kingdom ----------------------------------------------------------------------------

struct Edge {
  int x0, y0, x1, y1;
  // Distance of (px, py) from the line, positive below it (larger y).
  double below(int px, int py) const {
    const double dx = x1 - x0, dy = y1 - y0;
    return (dx * (py - y0) - dy * (px - x0)) / std::hypot(dx, dy);
  }
};

enum class Side { kIn, kEdge, kOut };

// A diagonal band: the strip below `upper` and above `lower`.
struct Band {
  Edge upper, lower;
  Side side(int px, int py) const {
    const double a = upper.below(px, py), b = -lower.below(px, py);
    if (a > 1.2 && b > 1.2) return Side::kIn;
    if (a < -1.2 || b < -1.2) return Side::kOut;
    return Side::kEdge;
  }
};

// The strips between the pairs of lines, running off the surface, that bound each diagonal band.
const Band kWhiteFall{{0, -50, 689, 479}, {-50, 0, 639, 529}};
const Band kWhiteRise{{-50, 479, 639, -50}, {0, 529, 689, 0}};
const Band kRedFall{{0, -25, 664, 479}, {-25, 0, 639, 504}};
const Band kRedRise{{-25, 479, 639, -25}, {0, 504, 664, 0}};

int uk_colour(int px, int py) {
  // Upright crosses, white 101 pixels wide with the red 51 centred in it.
  if (within(px, 294, 344) || within(py, 214, 264)) return 4;
  if (within(px, 269, 369) || within(py, 189, 289)) return 15;
  const Side rf = kRedFall.side(px, py), rr = kRedRise.side(px, py);
  if (rf == Side::kIn || rr == Side::kIn) return 4;
  if (rf == Side::kEdge || rr == Side::kEdge) return kSkip;
  const Side wf = kWhiteFall.side(px, py), wr = kWhiteRise.side(px, py);
  if (wf == Side::kIn || wr == Side::kIn) return 15;
  if (wf == Side::kEdge || wr == Side::kEdge) return kSkip;
  return 1;
}

// Every strip is filled from its seed right up to its lines and the surface edges, no fill leaks
// through a diagonal line into the blue, and the upright crosses lie over the diagonals.
TEST(UnitedKingdom, DiagonalStripsAndUprightCrosses) {
  Painted p(showuk, "uk");
  EXPECT_EQ(mismatches(p.s(), uk_colour), "");
  EXPECT_EQ(p.s().shown(1), Surface().shown(1));
}

// The seeds lie inside the strips of both colours and on none of their lines: a seed on a line of
// its border colour would fill nothing.
TEST(UnitedKingdom, SeedsLieInsideTheirStrips) {
  struct Seed {
    int x, y;
    const Band& white;
    const Band& red;
  };
  const Seed seeds[] = {
      {1, 1, kWhiteFall, kRedFall}, {638, 1, kWhiteRise, kRedRise}, {1, 478, kWhiteRise, kRedRise}};
  Painted p(showuk, "uk");
  for (const Seed& s : seeds) {
    EXPECT_EQ(s.white.side(s.x, s.y), Side::kIn) << s.x << ", " << s.y;
    EXPECT_EQ(s.red.side(s.x, s.y), Side::kIn) << s.x << ", " << s.y;
    EXPECT_EQ(p.s().pixel(s.x, s.y), 4) << s.x << ", " << s.y;
  }
}

// Down a column, above and below the white cross-bar, each diagonal is one run of non-blue rows with
// a red run in its middle about half its height; a red band set off to one side would move its
// centre by a dozen rows or more.
TEST(UnitedKingdom, RedDiagonalsRunAlongTheMiddleOfTheWhite) {
  struct Run {
    int first, last;
    double mid() const { return (first + last) / 2.0; }
    int length() const { return last - first + 1; }
  };
  Painted p(showuk, "uk");
  for (int px : {80, 120, 160, 480, 520, 560}) {
    for (auto [top, bottom] : {std::pair{0, 188}, std::pair{290, 479}}) {
      std::vector<Run> bands, reds;
      for (int py = top; py <= bottom; ++py) {
        const int c = p.s().pixel(px, py), above = py > top ? p.s().pixel(px, py - 1) : 1;
        if (c != 1 && above == 1) bands.push_back({py, py});
        if (c != 1) bands.back().last = py;
        if (c == 4 && above != 4) reds.push_back({py, py});
        if (c == 4) reds.back().last = py;
      }
      ASSERT_EQ(bands.size(), 1u) << "column " << px << " from row " << top;
      ASSERT_EQ(reds.size(), 1u) << "column " << px << " from row " << top;
      EXPECT_NEAR(reds[0].mid(), bands[0].mid(), 3.0) << "column " << px << " from row " << top;
      EXPECT_NEAR(reds[0].length(), bands[0].length() / 2.0, 4.0) << "column " << px << " from row " << top;
    }
  }
}

// ---- Disc flags --------------------------------------------------------------------------------

int india_band(int py) {
  return py <= 158 ? 5 : py <= 318 ? 15 : 2;
}

// The point at radius r and angle a (degrees anticlockwise from 3 o'clock) round (cx, cy), by
// default the screen centre.
struct Polar {
  int x, y;
  Polar(double r, double a, int cx = 319, int cy = 239)
      : x(cx + static_cast<int>(std::lround(r * std::cos(a * std::numbers::pi / 180)))),
        y(cy - static_cast<int>(std::lround(r * std::sin(a * std::numbers::pi / 180)))) {}
};

// Whether colour c lies on (at) or next to it, along a curve an oblique ray may slip through.
bool near(const Surface& s, Polar at, int c) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (s.pixel(at.x + dx, at.y + dy) == c) return true;
    }
  }
  return false;
}

// Saffron rows 0-158, white 159-318, green 319-479 round a wheel whose rim reaches rows 159 and
// 319, the first rows of the white and of the green band.
TEST(India, BandsAndRim) {
  Painted p(showindia, "india");
  EXPECT_EQ(
      mismatches(p.s(),
                 [](int px, int py) { return disc(distance(px, py, 319, 239), 80, kSkip, india_band(py)); }),
      "");
  EXPECT_EQ(p.s().shown(5), (Rgb6{62, 22, 0}));
  EXPECT_EQ(p.s().pixel(319, 158), 5);
  EXPECT_EQ(p.s().pixel(319, 159), 1);
  EXPECT_EQ(p.s().pixel(319, 319), 1);
  EXPECT_EQ(p.s().pixel(319, 320), 2);
  // The rim closes the gaps between the spokes.
  for (int k = 0; k < 24; ++k) {
    const double a = 10 + 15 * k;
    EXPECT_TRUE(near(p.s(), Polar(80, a), 1)) << a << " degrees";
  }
}

// Spokes of 5 degrees start every 15 degrees from 3 o'clock, 0-5 first and 345-350 last, and
// nothing but the rim covers 350-360.
TEST(India, TwentyFourSpokes) {
  Painted p(showindia, "india");
  for (int k = 0; k < 24; ++k) {
    for (int r : {40, 55, 70}) {
      const Polar on(r, 2.5 + 15 * k), between(r, 10 + 15 * k);
      EXPECT_EQ(p.s().pixel(on.x, on.y), 1) << "radius " << r << " at " << 2.5 + 15 * k << " degrees";
      EXPECT_EQ(p.s().pixel(between.x, between.y), 15)
          << "radius " << r << " at " << 10 + 15 * k << " degrees";
    }
  }
  // Going round at radius 60, blue starts 24 times.
  int starts = 0;
  bool before = p.s().pixel(Polar(60, -0.25).x, Polar(60, -0.25).y) == 1;
  for (double a = 0; a < 360; a += 0.25) {
    const bool blue = p.s().pixel(Polar(60, a).x, Polar(60, a).y) == 1;
    starts += blue && !before;
    before = blue;
  }
  EXPECT_EQ(starts, 24);
}

// Does (px, py) lie inside the polygon, further than `margin` from each of its edges?
bool deep_inside(const std::vector<int>& v, int px, int py, double margin) {
  bool in = false;
  const std::size_t n = v.size() / 2;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Edge e{v[2 * j], v[2 * j + 1], v[2 * i], v[2 * i + 1]};
    const double dx = e.x1 - e.x0, dy = e.y1 - e.y0;
    const double t = std::clamp(((px - e.x0) * dx + (py - e.y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    if (std::hypot(e.x0 + t * dx - px, e.y0 + t * dy - py) <= margin) return false;
    if ((e.y0 > py) != (e.y1 > py) && px < e.x0 + (py - e.y0) * dx / dy) in = !in;
  }
  return in;
}

const std::vector<int> kStar = {415, 130, 465, 150, 456, 197, 489, 166, 532, 183,
                                511, 142, 545, 106, 500, 114, 475, 72,  467, 118};

// White hoist columns 0-174 and green from column 175; a white crescent of the disc at (420, 200)
// left uncovered by the green disc at (475, 155); the star white through and through.
TEST(Pakistan, HoistCrescentAndStar) {
  Painted p(showpak, "pakistan");
  EXPECT_EQ(mismatches(p.s(),
                       [](int px, int py) {
                         if (px <= 174) return 15;
                         if (within(px, 410, 550) && within(py, 67, 202)) {
                           return deep_inside(kStar, px, py, 1.5) ? 15 : kSkip;
                         }
                         const int second = disc(distance(px, py, 475, 155), 130, 5, kSkip);
                         if (second != kSkip || distance(px, py, 475, 155) <= 131.2) return second;
                         return disc(distance(px, py, 420, 200), 130, 15, 5);
                       }),
            "");
  EXPECT_TRUE(deep_inside(kStar, 500, 150, 1.5)) << "the flood seed lies inside the star's body";
  EXPECT_EQ(p.s().shown(5), (Rgb6{10, 30, 0}));
}

// The crescent's outer edge is the ring drawn in the red the painter is entered with.
TEST(Pakistan, CrescentHasARedOuterEdge) {
  Painted p(showpak, "pakistan");
  for (int a = 150; a <= 320; a += 10) {
    EXPECT_TRUE(near(p.s(), Polar(130, a, 420, 200), 4)) << a << " degrees";
  }
}

// A red disc of radius 130 on the screen centre over a white field.
TEST(DiscFlags, Japan) {
  Painted p(showjapan, "japan");
  EXPECT_EQ(mismatches(p.s(), [](int px, int py) { return disc(distance(px, py, 319, 239), 130, 4, 15); }),
            "");
  // Right at the edge only the two colours appear.
  EXPECT_EQ(mismatches(p.s(), [&](int px, int py) { return p.s().pixel(px, py) == 15 ? 15 : 4; }), "");
}

// A red disc of radius 130 on the screen centre over dark green; the centre is left in x and y.
TEST(DiscFlags, Bangladesh) {
  testkit::Canvas cv;
  x = 0;
  y = 0;
  setcolor(4);
  showbangla();
  testkit::dump(cv.surface(), "bangla");
  EXPECT_EQ(
      mismatches(cv.surface(), [](int px, int py) { return disc(distance(px, py, 319, 239), 130, 4, 5); }),
      "");
  EXPECT_EQ(cv.surface().shown(5), (Rgb6{0, 20, 0}));
  EXPECT_EQ(x, 319);
  EXPECT_EQ(y, 239);
}

// A green rectangle over (123, 149)-(516, 329) on red, holding the white crescent left of a green
// disc at (359, 239) over the white disc at (339, 239).
TEST(DiscFlags, Maldives) {
  Painted p(showmald, "maldives");
  EXPECT_EQ(mismatches(p.s(),
                       [](int px, int py) {
                         if (!within(px, 123, 516) || !within(py, 149, 329)) return 4;
                         const int green = disc(distance(px, py, 359, 239), 70, 2, kSkip);
                         if (green != kSkip || distance(px, py, 359, 239) <= 71.2) return green;
                         return disc(distance(px, py, 339, 239), 70, 15, 2);
                       }),
            "");
}

}  // namespace
}  // namespace flagshow
