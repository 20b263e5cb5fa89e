// SPDX-License-Identifier: GPL-2.0-or-later
// The banded flags pixel for pixel: the rows and columns where neighbouring bands meet, the white
// frames, the fields and cantons, and the colours their loads of register 5 give.
#include <gtest/gtest.h>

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

// The standard colour that colour number c shows while nothing has loaded its register.
Rgb6 standard(int c) {
  return Surface().shown(c);
}

// Paints a flag as the show does: over the previous picture (noise here), with drawing colour 4
// and some earlier load in register 5.
struct Painted {
  testkit::Canvas cv;
  Painted(void (*painter)(), const char* name, Rgb6 reg5 = {62, 22, 0}) {
    testkit::fill_noise(cv.surface(), 3);
    setrgbpalette(5, reg5.r, reg5.g, reg5.b);
    setcolor(4);
    setfillstyle(1, 9);
    painter();
    testkit::dump(cv.surface(), name);
  }
  const Surface& s() { return cv.surface(); }
};

// Compares the whole surface with expect(x, y); empty when it matches.
template <typename F>
std::string mismatches(const Surface& s, F expect) {
  std::ostringstream out;
  int count = 0;
  for (int py = 0; py < kHeight; ++py) {
    for (int px = 0; px < kWidth; ++px) {
      const int want = expect(px, py);
      if (s.pixel(px, py) != want && count++ < 5) {
        out << "(" << px << ", " << py << ") is " << int(s.pixel(px, py)) << ", want " << want << "\n";
      }
    }
  }
  if (count) out << count << " pixels wrong";
  return out.str();
}

bool on_border(int px, int py) {
  return px == 0 || py == 0 || px == kWidth - 1 || py == kHeight - 1;
}

struct Tricolour {
  void (*painter)();
  const char* name;
  int first, second, third;  // top to bottom, or left to right
  bool frame;                // a one-pixel white frame over all three bands
  Rgb6 reg5;                 // what register 5 shows afterwards, where colour 5 is used

  friend void PrintTo(const Tricolour& t, std::ostream* os) { *os << t.name; }
};

constexpr Rgb6 kDarkBlue{3, 15, 22};

// Every colour of the picture shows its standard colour, and colour 5 the painter's own load.
void expect_shown_colours(const Surface& s, const Tricolour& t) {
  for (int c : {t.first, t.second, t.third}) {
    EXPECT_EQ(s.shown(c), c == 5 ? t.reg5 : standard(c)) << t.name << ", colour " << c;
  }
  if (t.frame) {
    EXPECT_EQ(s.shown(15), standard(15));
  }
}

std::string band_name(const testing::TestParamInfo<Tricolour>& p) {
  return p.param.name;
}

class Horizontal : public testing::TestWithParam<Tricolour> {};

// Top band rows 0-158, middle 159-318, bottom 319-479: row 159 is the middle band's and row 319
// the bottom band's, where a third of my taken before doubling would give 318.
TEST_P(Horizontal, BandsMeetAtRows159And319) {
  const Tricolour& t = GetParam();
  Painted p(t.painter, t.name);
  EXPECT_EQ(mismatches(p.s(),
                       [&](int px, int py) {
                         if (t.frame && on_border(px, py)) return 15;
                         return py <= 158 ? t.first : py <= 318 ? t.second : t.third;
                       }),
            "")
      << t.name;
  expect_shown_colours(p.s(), t);
}

INSTANTIATE_TEST_SUITE_P(Flags, Horizontal,
                         testing::Values(Tricolour{showgermany, "germany", 0, 4, 14, true, {}},
                                         Tricolour{showlithuania, "lithuania", 14, 2, 4, false, {}},
                                         Tricolour{showrussia, "russia", 15, 5, 4, false, kDarkBlue},
                                         Tricolour{showyugoslavia, "yugoslavia", 5, 15, 4, false, kDarkBlue},
                                         Tricolour{showluxembaurg, "luxembaurg", 4, 15, 5, false, kDarkBlue},
                                         Tricolour{showbulgaria, "bulgaria", 15, 2, 4, false, {}},
                                         Tricolour{showarmenia, "armenia", 4, 5, 6, false, kDarkBlue},
                                         Tricolour{showaust, "aust", 4, 15, 4, false, {}}),
                         band_name);

class Vertical : public testing::TestWithParam<Tricolour> {};

// Left band columns 0-212, middle 213-425, right 426-639.
TEST_P(Vertical, BandsMeetAtColumns213And426) {
  const Tricolour& t = GetParam();
  Painted p(t.painter, t.name);
  EXPECT_EQ(mismatches(p.s(),
                       [&](int px, int py) {
                         if (t.frame && on_border(px, py)) return 15;
                         return px <= 212 ? t.first : px <= 425 ? t.second : t.third;
                       }),
            "")
      << t.name;
  expect_shown_colours(p.s(), t);
}

INSTANTIATE_TEST_SUITE_P(Flags, Vertical,
                         testing::Values(Tricolour{showitaly, "italy", 2, 15, 4, false, {}},
                                         Tricolour{showbel, "bel", 0, 5, 4, true, {30, 40, 0}},
                                         Tricolour{showchad, "chad", 1, 14, 4, false, {}},
                                         Tricolour{showfran, "fran", 1, 15, 4, false, {}}),
                         band_name);

// Each colour-5 band is drawn in colour 5 (the band checks above) and then turned by the painter's
// own load, whatever the flag before it in the show had loaded.
TEST(ColourFiveBands, ShowThePaintersOwnLoadAfterTheShowsEarlierLoad) {
  struct Case {
    void (*painter)();
    const char* name;
    Rgb6 before;  // the last load before the painter in the show order
    Rgb6 after;
  };
  const Case cases[] = {
      {showyugoslavia, "yugoslavia", {62, 22, 0}, kDarkBlue},
      {showluxembaurg, "luxembaurg", {0, 10, 60}, kDarkBlue},
      {showarmenia, "armenia", {10, 30, 0}, kDarkBlue},
      {showrussia, "russia", {3, 15, 22}, kDarkBlue},
      {showbel, "bel", {3, 15, 23}, {30, 40, 0}},
  };
  for (const Case& c : cases) {
    Painted p(c.painter, c.name, c.before);
    EXPECT_EQ(p.s().shown(5), c.after) << c.name;
  }
}

struct Point {
  int x, y, colour;
};

void expect_points(const Surface& s, const char* name, const std::vector<Point>& points) {
  for (const Point& pt : points) {
    EXPECT_EQ(s.pixel(pt.x, pt.y), pt.colour) << name << " at (" << pt.x << ", " << pt.y << ")";
  }
}

// White hoist stripe over columns 0-212; red over columns 213-639 and rows 0-238, green below.
TEST(FieldFlags, Madagascar) {
  Painted p(showmadag, "madag");
  expect_points(p.s(), "madag",
                {{0, 0, 15},
                 {212, 0, 15},
                 {212, 479, 15},
                 {213, 0, 4},
                 {213, 238, 4},
                 {639, 0, 4},
                 {639, 238, 4},
                 {213, 239, 2},
                 {639, 479, 2}});
}

// White canton over columns 0-213 and rows 0-239 on a red field; the cross arms lie at fixed
// positions 10 pixels in from each canton edge.
TEST(FieldFlags, Tonga) {
  Painted p(showtonga, "tonga");
  expect_points(p.s(), "tonga",
                {{5, 5, 15},   {110, 9, 15},  {110, 230, 15}, {9, 120, 15},  {204, 120, 15}, {213, 239, 15},
                 {79, 40, 15}, {141, 40, 15}, {40, 89, 15},   {40, 151, 15}, {110, 10, 4},   {110, 229, 4},
                 {10, 120, 4}, {203, 120, 4}, {110, 120, 4},  {80, 40, 4},   {140, 40, 4},   {40, 90, 4},
                 {40, 150, 4}, {214, 0, 4},   {0, 240, 4},    {639, 479, 4}});
}

// A white frame round a red field; the black block starts inside the frame but runs to column 213
// with no white column between it and the field.
TEST(FieldFlags, Georgia) {
  Painted p(showgeorgia, "georgia");
  expect_points(p.s(), "georgia",
                {{0, 0, 15},
                 {0, 300, 15},
                 {639, 479, 15},
                 {1, 120, 15},
                 {213, 239, 15},
                 {1, 0, 15},
                 {0, 1, 15},
                 {1, 1, 0},
                 {213, 119, 0},
                 {213, 1, 0},
                 {214, 1, 4},
                 {214, 239, 4},
                 {1, 300, 4},
                 {638, 478, 4},
                 {1, 240, 4}});
  EXPECT_EQ(
      mismatches(p.s(), [&](int px, int py) { return on_border(px, py) ? 15 : int(p.s().pixel(px, py)); }),
      "")
      << "the frame is whole";
}

}  // namespace
}  // namespace flagshow
