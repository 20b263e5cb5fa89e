// SPDX-License-Identifier: GPL-2.0-or-later
// The opening, caption and closing cards, drawn on a headless surface in virtual time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/raster.h"
#include "show/show.h"
#include "tests/testkit.h"

namespace flagshow {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

std::unique_ptr<Surface> copy_of(const Surface& s) {
  return std::make_unique<Surface>(s);
}

// "" when the pixels agree, else how many differ and where the first one is.
std::string diff(const Surface& got, const Surface& want) {
  long n = 0;
  std::string first;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (got.pixel(x, y) != want.pixel(x, y) && n++ == 0)
        first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + "): got " +
                std::to_string(got.pixel(x, y)) + ", want " + std::to_string(want.pixel(x, y));
  return n ? std::to_string(n) + " pixels differ," + first : "";
}

long changed(const Surface& a, const Surface& b) {
  long n = 0;
  for (int i = 0; i < kWidth * kHeight; ++i) n += a.data()[i] != b.data()[i];
  return n;
}

struct Layer {
  int x, y;
  const char* text;
  int colour;
};

// Writes the layers onto `s` in order, centred on their points, in stroked `font` at `size`:
// what a card's text must look like. Expects the text to leave ink.
void write_layers(Fonts& fonts, Surface& s, int font, int size, std::initializer_list<Layer> layers) {
  const auto before = copy_of(s);
  DrawState& st = s.state();
  st.font = font;
  st.char_size = size;
  st.direction = 0;
  st.hjust = st.vjust = 1;
  for (const Layer& l : layers) {
    st.colour = l.colour;
    fonts.draw_text(s, l.x, l.y, l.text);
  }
  EXPECT_GT(changed(*before, s), 0) << "no ink from " << layers.begin()->text;
}

// s(a) of the wave, and its floor: where column a's lines stand.
int wave_floor(int a) {
  return static_cast<int>(std::floor(std::sin(a * 94.2) * 20.0));
}

// --- Dedication card -------------------------------------------------------------------------

TEST(Dedication, TextLayersThenTheFirstPassOfDots) {
  testkit::Canvas cv;
  cv.backend().press(13);
  std::unique_ptr<Surface> first;
  cv.backend().set_hook([&](const BlockingCall& c, const Surface& s) {
    if (c.kind == Blocking::Delay && !first) first = copy_of(s);
  });
  about();
  ASSERT_TRUE(first);

  auto want = std::make_unique<Surface>();
  write_layers(cv.context().fonts, *want, 3, 5,
               {{319, 189, "This program is dedicated", 14},
                {318, 188, "This program is dedicated", 5},
                {319, 239, "to my mother nation INDIA", 14},
                {318, 240, "to my mother nation INDIA", 15},
                {319, 289, "Which is my inspiration", 14},
                {318, 290, "Which is my inspiration", 2}});
  want->put(2, 1, 5);
  want->put(21, 212, 15);
  want->put(138, 375, 2);
  EXPECT_EQ(diff(*first, *want), "");
  EXPECT_EQ(cv.surface().reg(5), (Rgb6{62, 22, 0}));
}

TEST(Dedication, TenThousandAndOnePausesThenTheGreenPromptAndOneKey) {
  testkit::Canvas cv;
  cv.backend().press_at(5s, 'k');  // pressed while the dots are drawn
  long delays = 0, other = 0;
  nanoseconds at_getch{-1};
  std::unique_ptr<Surface> last_dots, at_prompt;
  cv.backend().set_hook([&](const BlockingCall& c, const Surface& s) {
    if (c.kind == Blocking::Delay && c.arg == 1 && at_getch < 0ns) {
      ++delays;
      last_dots = copy_of(s);
    } else if (c.kind == Blocking::GetCh) {
      at_getch = cv.backend().now();
      at_prompt = copy_of(s);
    } else {
      ++other;
    }
  });
  about();
  EXPECT_EQ(delays, 10001);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(at_getch, 10001ms);
  EXPECT_EQ(cv.backend().now(), 10001ms) << "the waiting key ends the card at once";
  EXPECT_EQ(cv.backend().keys_waiting(), 0u);

  ASSERT_TRUE(last_dots && at_prompt);
  write_layers(cv.context().fonts, *last_dots, 3, 5, {{339, 449, "Press any key to start", 2}});
  EXPECT_EQ(diff(*at_prompt, *last_dots), "");

  // The bands' rows and columns: rows 318, 478, 479 and column 639 are never reached, by dots or
  // by text, while the band edges next to them are.
  const Surface& s = cv.surface();
  for (int x = 0; x < kWidth; ++x) {
    EXPECT_EQ(s.pixel(x, 318), 0) << x;
    EXPECT_EQ(s.pixel(x, 478), 0) << x;
    EXPECT_EQ(s.pixel(x, 479), 0) << x;
  }
  for (int y = 0; y < kHeight; ++y) EXPECT_EQ(s.pixel(639, y), 0) << y;
  auto row_has = [&](int y, int c) {
    for (int x = 0; x < kWidth; ++x)
      if (s.pixel(x, y) == c) return true;
    return false;
  };
  auto column_has = [&](int x, int c) {
    for (int y = 0; y < kHeight; ++y)
      if (s.pixel(x, y) == c) return true;
    return false;
  };
  EXPECT_TRUE(row_has(0, 5));
  EXPECT_TRUE(row_has(158, 5));
  EXPECT_TRUE(row_has(159, 15));
  EXPECT_TRUE(row_has(317, 15));
  EXPECT_TRUE(row_has(319, 2));
  EXPECT_TRUE(row_has(477, 2));
  EXPECT_TRUE(column_has(0, 5));
  EXPECT_TRUE(column_has(638, 2));
}

// --- Wave and title --------------------------------------------------------------------------

TEST(Wave, FirstStepTruncatesRowsTowardZero) {
  testkit::Canvas cv;
  raster::bar(cv.surface(), 0, 0, kWidth - 1, kHeight - 1, 9);
  cv.backend().press(13);
  std::unique_ptr<Surface> step1;
  cv.backend().set_hook([&](const BlockingCall& c, const Surface& s) {
    if (c.kind == Blocking::Delay && c.arg == 10 && !step1) step1 = copy_of(s);
  });
  start();
  ASSERT_TRUE(step1);
  const Surface& s = *step1;
  // Column 0, s = 0: both black dots on the centre row, light red on the edge rows, red off the
  // surface.
  EXPECT_EQ(s.pixel(0, 239), 0);
  EXPECT_EQ(s.pixel(0, 479), 12);
  EXPECT_EQ(s.pixel(0, 0), 12);
  for (int y = 0; y < kHeight; ++y) EXPECT_NE(s.pixel(0, y), 4) << y;
  // Column 1, s = -0.955: 239 - 0.955 lands on 238 and 0 - 0.955 on row 0, not off the top.
  EXPECT_EQ(s.pixel(1, 238), 0);
  EXPECT_NE(s.pixel(1, 239), 0);
  EXPECT_EQ(s.pixel(1, 478), 12);
  EXPECT_NE(s.pixel(1, 479), 12);
  EXPECT_EQ(s.pixel(1, 0), 12);
}

TEST(Wave, FinishedBandsTimingTitleAndStateHandedOn) {
  testkit::Canvas cv;
  raster::bar(cv.surface(), 0, 0, kWidth - 1, kHeight - 1, 9);
  cv.backend().press(13);
  long steps = 0;
  nanoseconds at_getch{-1};
  std::unique_ptr<Surface> card, waved;
  cv.backend().set_hook([&](const BlockingCall& c, const Surface& s) {
    if (c.kind == Blocking::GetCh) {
      at_getch = cv.backend().now();
      card = copy_of(s);
    } else if (c.kind == Blocking::Delay && c.arg == 10) {
      ++steps;
      waved = copy_of(s);  // the last one sees the finished wave
    }
  });
  start();
  EXPECT_EQ(at_getch, 10001ms);
  EXPECT_EQ(steps, 89);
  EXPECT_EQ(cv.backend().now() - at_getch, 890ms);
  ASSERT_TRUE(card && waved);

  for (int a = 0; a < kWidth; ++a) {
    const int f = wave_floor(a);
    for (int r = 0; r < kHeight; ++r) {
      int want;
      if (r <= 38 + f)
        want = 4;
      else if (r <= 88 + f)
        want = 12;
      else if (r <= 150 + f)
        want = card->pixel(a, r);
      else if (r <= 327 + f)
        want = 0;
      else if (r <= 390 + f)
        want = card->pixel(a, r);
      else if (r <= 440 + f)
        want = 12;
      else
        want = 4;
      ASSERT_EQ(waved->pixel(a, r), want) << "column " << a << " row " << r << " f " << f;
    }
  }

  write_layers(cv.context().fonts, *waved, 8, 5,
               {{319, 239, "WELCOME TO QUILVANTE", 11},
                {318, 240, "WELCOME TO QUILVANTE", 6},
                {320, 240, "WELCOME TO QUILVANTE", 14}});
  EXPECT_EQ(diff(cv.surface(), *waved), "");

  const DrawState& st = cv.surface().state();
  EXPECT_EQ(st.colour, 14);
  EXPECT_EQ(st.fill_pattern, 1);
  EXPECT_EQ(st.fill_colour, 1);
  EXPECT_EQ(st.font, 8);
  EXPECT_EQ(st.char_size, 5);
  EXPECT_EQ(st.hjust, 1);
  EXPECT_EQ(st.vjust, 1);
  EXPECT_EQ(cv.surface().reg(5), (Rgb6{62, 22, 0}));
  EXPECT_EQ(y, 89);
}

// --- Caption card ----------------------------------------------------------------------------

// The veil over `s`: light grey on odd columns and even rows.
void veil(Surface& s) {
  for (int y = 0; y < kHeight; y += 2)
    for (int x = 1; x < kWidth; x += 2) s.put(x, y, 7);
}

// Runs the caption card over what `cv` shows and checks the veil and the three layers at `size`.
void expect_caption(testkit::Canvas& cv, const char* name, int size) {
  auto want = copy_of(cv.surface());
  dimscr(name);
  veil(*want);
  write_layers(cv.context().fonts, *want, 10, size,
               {{319, 239, name, 14}, {318, 240, name, 6}, {320, 240, name, 4}});
  EXPECT_EQ(diff(cv.surface(), *want), "") << name;
  const DrawState& st = cv.surface().state();
  EXPECT_EQ(st.char_size, size) << name;
  EXPECT_EQ(st.colour, 4);
  EXPECT_EQ(st.font, 10);
  EXPECT_EQ(st.hjust, 1);
  EXPECT_EQ(st.vjust, 1);
}

TEST(Caption, VeilOnOddColumnsAndEvenRowsThenThreeLayersRedLast) {
  testkit::Canvas cv;
  testkit::fill_noise(cv.surface(), 3);
  expect_caption(cv, "INDIA", 7);
  testkit::dump(cv.surface(), "caption-india");
}

// The width test is made afresh for every caption: a narrow one after a wide one is back at 7.
TEST(Caption, ShrinksToSizeFiveOnlyWhenWiderThanTheSurface) {
  testkit::Canvas cv;
  settextstyle(10, 0, 7);
  ASSERT_GT(textwidth("CZICH REPUBLIC"), mx);
  ASSERT_LE(textwidth("SWITZERLAND"), mx);
  const struct {
    const char* name;
    int size;
  } cases[] = {{"CZICH REPUBLIC", 5}, {"SWITZERLAND", 7}, {"CZICH REPUBLIC", 5}, {"U.K.", 7}};
  for (const auto& c : cases) {
    testkit::fill_noise(cv.surface(), 5);
    expect_caption(cv, c.name, c.size);
  }
}

// A bold font of fixed advances: any seven capitals are exactly mx (639) px wide at size 7, and
// one space more makes them 640.
TEST(Caption, ExactlySurfaceWideKeepsSizeSevenOnePixelMoreShrinks) {
  testkit::Canvas cv(FLAGSHOW_FIXTURES "/fonts-fixed");
  settextstyle(10, 0, 7);
  ASSERT_EQ(textwidth("ABCDEFG"), 639);
  ASSERT_EQ(textwidth("ABC DEFG"), 640);
  const struct {
    const char* name;
    int size;
  } cases[] = {{"ABCDEFG", 7}, {"ABC DEFG", 5}, {"ABCDEFGH", 5}, {"ABCDEFG", 7}};
  for (const auto& c : cases) {
    testkit::fill_noise(cv.surface(), 6);
    expect_caption(cv, c.name, c.size);
  }
}

// --- Closing card ----------------------------------------------------------------------------

TEST(Closing, FadeLoadsRegisterOneEveryHundredMillisecondsAndTextKeepsItsColours) {
  testkit::Canvas cv;
  const Surface& s = cv.surface();
  const Rgb6 text[] = {s.shown(11), s.shown(3), s.shown(4), s.shown(9)};
  int loads = 0;
  bool slept = false;
  std::unique_ptr<Surface> first;
  cv.backend().set_hook([&](const BlockingCall& c, const Surface& f) {
    if (c.kind == Blocking::Sleep) {
      EXPECT_EQ(c.arg, 2);
      EXPECT_EQ(loads, 64);
      slept = true;
      return;
    }
    ASSERT_EQ(c.kind, Blocking::Delay);
    ASSERT_EQ(c.arg, 100);
    const std::uint8_t k = static_cast<std::uint8_t>(loads);
    // The first load asks for blue 64, held at 63.
    EXPECT_EQ(f.reg(1), (Rgb6{k, k, static_cast<std::uint8_t>(k == 0 ? 63 : 64 - k)})) << loads;
    EXPECT_EQ(cv.backend().now(), loads * 100ms);
    EXPECT_EQ(f.shown(11), text[0]);
    EXPECT_EQ(f.shown(3), text[1]);
    EXPECT_EQ(f.shown(4), text[2]);
    EXPECT_EQ(f.shown(9), text[3]);
    if (!first) first = copy_of(f);
    EXPECT_EQ(changed(*first, f), 0) << "the fade changes no pixel";
    ++loads;
  });
  end();
  EXPECT_EQ(loads, 64);
  EXPECT_TRUE(slept);
  EXPECT_EQ(cv.backend().now(), 8400ms);
  EXPECT_EQ(s.shown(1), (Rgb6{63, 63, 1}));
}

TEST(Closing, SameCardWhicheverFlagItCovers) {
  std::unique_ptr<Surface> cards[2];
  for (unsigned seed : {1u, 2u}) {
    testkit::Canvas cv;
    testkit::fill_noise(cv.surface(), seed);
    end();
    cards[seed - 1] = copy_of(cv.surface());

    auto want = std::make_unique<Surface>();
    raster::bar(*want, 0, 0, kWidth - 1, kHeight - 1, 1);
    write_layers(cv.context().fonts, *want, 8, 5, {{319, 189, "Programmed by:", 11}});
    write_layers(cv.context().fonts, *want, 8, 5,
                 {{319, 239, "ZEMBORATHIL & QUENDRO", 3},
                  {318, 240, "ZEMBORATHIL & QUENDRO", 4},
                  {320, 240, "ZEMBORATHIL & QUENDRO", 9}});
    EXPECT_EQ(diff(cv.surface(), *want), "") << "seed " << seed;
  }
  EXPECT_EQ(diff(*cards[0], *cards[1]), "");
}

}  // namespace
}  // namespace flagshow
