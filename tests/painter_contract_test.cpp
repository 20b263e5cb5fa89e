// SPDX-License-Identifier: GPL-2.0-or-later
// What every painter of the show table promises: it repaints the whole surface, so the picture
// does not depend on what was on screen, on the fill or the scratch globals it is entered with, or
// on what register 5 held; it never blocks; and it leaves one-pixel lines behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/surface.h"
#include "show/show.h"
#include "tests/testkit.h"

namespace flagshow {
namespace {

struct Frame {
  std::vector<std::uint8_t> pixels;
  std::array<Rgb6, kColours> shown{};
  int thickness = 0;
  int blocking_calls = 0;
  int line_spill = 0;  // pixels beside a line drawn after the painter that the line changed

  bool uses(int colour) const { return std::find(pixels.begin(), pixels.end(), colour) != pixels.end(); }
};

struct Entry {
  std::uint8_t fill;    // fill colour in force on entry
  Rgb6 reg5;            // register 5 on entry
  std::int16_t sx, sy;  // scratch globals x and y on entry
  bool noise;           // whether the surface starts full of noise
};

// Paints show_table[i] as the show would call it (drawing colour 4), from the given start.
Frame paint(std::size_t i, const Entry& e) {
  testkit::Canvas cv;
  Surface& s = cv.surface();
  // Noise holds every colour number, red among them: painters that flood up to red borders must
  // clear the surface first rather than trust it.
  if (e.noise) testkit::fill_noise(s, 7);
  setrgbpalette(5, e.reg5.r, e.reg5.g, e.reg5.b);
  setcolor(4);
  setfillstyle(1, e.fill);
  x = e.sx;
  y = e.sy;
  Frame f;
  cv.backend().set_hook([&](const BlockingCall&, const Surface&) { ++f.blocking_calls; });
  show_table[i].painter();
  f.pixels.assign(s.data(), s.data() + kWidth * kHeight);
  f.shown = s.shown_palette();
  f.thickness = s.state().thickness;
  cv.backend().set_hook(nullptr);
  // A line drawn after the painter must be one pixel thick.
  setcolor(s.pixel(320, 240) == 15 ? 0 : 15);
  line(100, 240, 540, 240);
  for (int px = 100; px <= 540; ++px) {
    f.line_spill += s.pixel(px, 239) != f.pixels[239 * kWidth + px];
    f.line_spill += s.pixel(px, 241) != f.pixels[241 * kWidth + px];
  }
  return f;
}

// Empty when the frames match, else where and how they differ.
std::string difference(const Frame& a, const Frame& b, bool compare_colour5) {
  std::ostringstream out;
  std::size_t count = 0, first = 0;
  for (std::size_t p = 0; p < a.pixels.size(); ++p) {
    if (a.pixels[p] != b.pixels[p] && count++ == 0) first = p;
  }
  if (count) {
    out << count << " pixels differ, first at (" << first % kWidth << ", " << first / kWidth
        << "): " << int(a.pixels[first]) << " vs " << int(b.pixels[first]) << "\n";
  }
  for (int c = 0; c < kColours; ++c) {
    if (c == 5 && !compare_colour5) continue;
    if (!(a.shown[c] == b.shown[c])) {
      out << "colour " << c << " shows (" << int(a.shown[c].r) << "," << int(a.shown[c].g) << ","
          << int(a.shown[c].b) << ") vs (" << int(b.shown[c].r) << "," << int(b.shown[c].g) << ","
          << int(b.shown[c].b) << ")\n";
    }
  }
  return out.str();
}

class PainterContract : public testing::TestWithParam<std::size_t> {};

TEST_P(PainterContract, PaintsTheSamePictureWhateverItIsEnteredWith) {
  const std::size_t i = GetParam();
  const Rgb6 standard5{42, 0, 42};
  const Frame clean = paint(i, {15, standard5, 319, 239, false});

  Frame untouched;
  untouched.pixels.assign(kWidth * kHeight, 0);
  untouched.shown = Surface().shown_palette();
  if (difference(clean, untouched, true).empty()) {
    FAIL() << show_table[i].caption << ": painter draws nothing";
  }

  EXPECT_EQ(clean.blocking_calls, 0) << "a painter never pauses or polls the keyboard";
  EXPECT_EQ(clean.thickness, 1);
  EXPECT_EQ(clean.line_spill, 0) << "lines after the painter are wider than one pixel";

  // Earlier loads of register 5 as the show makes them, then noise with another fill and scratch.
  const Entry starts[] = {
      {1, {62, 22, 0}, 89, 89, true},
      {12, {0, 10, 60}, -1, 480, true},
      {0, {3, 15, 23}, 0, 0, true},
  };
  for (const Entry& e : starts) {
    const Frame f = paint(i, e);
    // Colour 5 must come out the same only where the picture shows it; otherwise the register
    // stays as entered.
    EXPECT_EQ(difference(clean, f, clean.uses(5)), "")
        << show_table[i].caption << " entered with fill " << int(e.fill) << ", register 5 (" << int(e.reg5.r)
        << "," << int(e.reg5.g) << "," << int(e.reg5.b) << ")";
    EXPECT_EQ(f.thickness, 1);
  }
}

std::string entry_name(const testing::TestParamInfo<std::size_t>& info) {
  std::string name = std::to_string(info.param + 1) + "_";
  for (const char* c = show_table[info.param].caption; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(ShowTable, PainterContract, testing::Range<std::size_t>(0, show_table.size()),
                         entry_name);

}  // namespace
}  // namespace flagshow
