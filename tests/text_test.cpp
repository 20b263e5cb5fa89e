// SPDX-License-Identifier: GPL-2.0-or-later
// Text: box metrics against what is drawn, justification, the show's texts, scaling, the
// fallback font and the fixed-advance fixture.
#include "platform/text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/context.h"
#include "show/show.h"
#include "tests/testkit.h"

namespace flagshow {
namespace {

// The columns and rows that hold ink, or an empty extent.
struct Extent {
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
  bool empty() const { return left > right; }
};

Extent ink(const Surface& s) {
  Extent e;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (s.pixel(x, y)) {
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
      }
  return e;
}

struct Drawn {
  int width, height;
  Extent ink;
};

// Draws `text` on a cleared surface with the given style and justification at (x, y).
Drawn draw(Fonts& f, Surface& s, int font, int size, const std::string& text, int x, int y, int hj = 0,
           int vj = 2) {
  s.clear();
  DrawState& st = s.state();
  st.font = font;
  st.char_size = size;
  st.colour = 15;
  st.hjust = hj;
  st.vjust = vj;
  f.draw_text(s, x, y, text);
  return {f.text_width(st, text), f.text_height(st, text), ink(s)};
}

const std::vector<std::string> kSans = {"This program is dedicated", "to my mother nation INDIA",
                                        "Which is my inspiration", "Press any key to start"};
const std::vector<std::string> kComplex = {"WELCOME TO QUILVANTE", "Programmed by:", "ZEMBORATHIL & QUENDRO"};

std::string temp_dir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir.string();
}

const std::string kFixed = std::string(FLAGSHOW_FIXTURES) + "/fonts-fixed";

TEST(Text, StrokedFontsLoadFromTheDefaultFolder) {
  Fonts f(default_font_folder());
  for (int font : {3, 8, 10}) EXPECT_TRUE(f.stroked_available(font)) << font;
  EXPECT_FALSE(f.stroked_available(0));
}

// Left-justified at x = 20 the box is [20, 20 + width): ink stays inside it and reaches within a few
// pixels of both ends.
TEST(Text, WidthMatchesTheDrawnExtent) {
  Fonts f(default_font_folder());
  Surface s;
  const std::vector<std::string> texts = {"LUXEMBAURG", "Wij", "AV.", "ZEMBORATHIL & QUENDRO", "lily", "MW"};
  for (int font : {0, 3, 8, 10})
    for (int size : {1, 5, 7})
      for (const std::string& t : texts) {
        const Drawn d = draw(f, s, font, size, t, 20, 100);
        SCOPED_TRACE(testing::Message() << "font " << font << " size " << size << " '" << t << "'");
        ASSERT_FALSE(d.ink.empty());
        if (d.width > kWidth - 20) continue;  // runs off the surface
        EXPECT_GE(d.ink.left, 20);
        EXPECT_LE(d.ink.right, 20 + d.width - 1);
        const int slack = (font == 0 ? 3 : 2) * size;  // side bearings
        EXPECT_LE(d.ink.left - 20, slack);
        EXPECT_GE(d.ink.right, 20 + d.width - 1 - slack);
      }
}

// Every justification puts the box where the header says, for capitals that fill it: columns
// within the side bearings, the top row of the capitals on the box's top and the baseline on its
// bottom (the built-in font's capitals leave its last row free).
TEST(Text, JustificationPlacesTheBox) {
  Fonts f(default_font_folder());
  Surface s;
  const int x = 319, y = 239;
  for (int font : {0, 3, 8, 10})
    for (int hj = 0; hj <= 2; ++hj)
      for (int vj = 0; vj <= 2; ++vj) {
        const int size = 5;
        const Drawn d = draw(f, s, font, size, "HEH", x, y, hj, vj);
        SCOPED_TRACE(testing::Message() << "font " << font << " hjust " << hj << " vjust " << vj);
        const int left = hj == 0 ? x : hj == 1 ? x - d.width / 2 : x - d.width + 1;
        const int top = vj == 2 ? y : vj == 1 ? y - d.height / 2 : y - d.height + 1;
        const int bottom = top + d.height - 1 - (font == 0 ? size : 0);
        EXPECT_GE(d.ink.left, left);
        EXPECT_LE(d.ink.left, left + 2 * size);
        EXPECT_LE(d.ink.right, left + d.width - 1);
        EXPECT_GE(d.ink.right, left + d.width - 1 - 3 * size);
        EXPECT_EQ(d.ink.top, top);
        EXPECT_EQ(d.ink.bottom, bottom + (font == 10 ? 1 : 0));  // the bold pen is two rows deep
      }
}

// The cards' texts at the sizes and points they are written: inside the surface with a margin,
// and every caption at the size the caption card picks (7, or 5 when wider than 639 px).
TEST(Text, ShowTextsFitTheSurface) {
  Fonts f(default_font_folder());
  Surface s;
  struct Case {
    int font, x;
    std::string text;
  };
  std::vector<Case> cases;
  for (const std::string& t : kSans) cases.push_back({3, 318, t});
  cases.push_back({3, 339, "Press any key to start"});
  for (const std::string& t : kComplex) cases.push_back({8, 318, t});
  for (const Case& c : cases) {
    const Drawn d = draw(f, s, c.font, 5, c.text, c.x, 240, 1, 1);
    SCOPED_TRACE(c.text);
    EXPECT_GE(d.ink.left, 16);
    EXPECT_LE(d.ink.right, kWidth - 1 - 16);
    EXPECT_LE(d.width, 600);
  }
  int fallbacks = 0;
  for (const ShowEntry& e : show_table) {
    DrawState st;
    st.font = 10;
    st.char_size = 7;
    if (f.text_width(st, e.caption) > 639) {
      st.char_size = 5;
      ++fallbacks;
    }
    const Drawn d = draw(f, s, 10, st.char_size, e.caption, 320, 240, 1, 1);
    SCOPED_TRACE(e.caption);
    EXPECT_GE(d.ink.left, 4);
    EXPECT_LE(d.ink.right, kWidth - 1 - 4);
  }
  EXPECT_LE(fallbacks, 2);  // only the two-word caption, if any, should need the smaller size
  const Drawn lux = draw(f, s, 10, 7, "LUXEMBAURG", 320, 240, 1, 1);
  EXPECT_GE(lux.width, 560);
  EXPECT_LE(lux.width, 639);

  // Sheets of each font's texts at sizes 5 and 7, for looking at (FLAGSHOW_TEST_PNG_DIR).
  const std::vector<std::string> bold = {"LUXEMBAURG", "SWITZERLAND", "U.K.", "CZICH REPUBLIC"};
  for (int font : {3, 8, 10})
    for (int size : {5, 7}) {
      const std::vector<std::string>& texts = font == 3 ? kSans : font == 8 ? kComplex : bold;
      Surface sheet;
      sheet.state() = s.state();
      sheet.state().font = font;
      sheet.state().char_size = size;
      for (std::size_t i = 0; i < texts.size(); ++i)
        f.draw_text(sheet, 319, static_cast<int>(60 + i * 110), texts[i]);
      testkit::dump(sheet, "text-font" + std::to_string(font) + "-size" + std::to_string(size));
    }
}

// Stroked boxes grow in proportion to the size, to within the one pixel of rounding; the built-in
// font exactly.
TEST(Text, SizeScalesLinearly) {
  Fonts f(default_font_folder());
  const std::string t = "ZEMBORATHIL & QUENDRO";
  for (int font : {0, 3, 8, 10}) {
    DrawState st;
    st.font = font;
    st.char_size = 1;
    const int w1 = f.text_width(st, t), h1 = f.text_height(st, t);
    st.char_size = 10;
    const int w10 = f.text_width(st, t), h10 = f.text_height(st, t);
    for (int size = 2; size <= 9; ++size) {
      st.char_size = size;
      SCOPED_TRACE(testing::Message() << "font " << font << " size " << size);
      // w(size) against the exact width w10 / 10 * size, which w10 knows to within 1 px
      EXPECT_NEAR(f.text_width(st, t) * 10, w10 * size, 10 + size);
      EXPECT_NEAR(f.text_height(st, t) * 10, h10 * size, 10 + size + 10);  // heights add one row
      if (font == 0) {
        EXPECT_EQ(f.text_width(st, t), w1 * size);
        EXPECT_EQ(f.text_height(st, t), h1 * size);
      }
    }
  }
}

// Bytes without a glyph add nothing; a text far wider than INT_MAX pixels saturates instead of
// wrapping and still draws only on the surface.
TEST(Text, UnprintableBytesAndHugeTexts) {
  Fonts f(default_font_folder());
  Surface s;
  for (int font : {0, 3, 10}) {
    const Drawn plain = draw(f, s, font, 5, "INDIA", 100, 100);
    const Drawn odd = draw(f, s, font, 5,
                           std::string("IN\xc3\xa9"
                                       "D\tIA\x7f\x01",
                                       11),
                           100, 100);
    EXPECT_EQ(odd.width, plain.width) << font;
    EXPECT_EQ(odd.ink.left, plain.ink.left) << font;
    EXPECT_EQ(odd.ink.right, plain.ink.right) << font;
  }
  const std::string huge(34'000'000, 'W');  // at least 64 px a glyph at size 10
  for (int font : {0, 3, 8, 10}) {
    DrawState st;
    st.font = font;
    st.char_size = 10;
    EXPECT_EQ(f.text_width(st, huge), INT_MAX) << font;
    const Drawn d = draw(f, s, font, 10, huge, 319, 239, 1, 1);
    EXPECT_FALSE(d.ink.empty()) << font;  // the middle of the text covers the surface
  }
}

// The fixed-advance fixture gives the caption card's boundary cases exact widths.
TEST(Text, FixedAdvanceFixtureWidths) {
  Fonts f(kFixed);
  ASSERT_TRUE(f.stroked_available(10));
  EXPECT_FALSE(f.stroked_available(3));
  struct Case {
    std::string text;
    int size, width;
  };
  const Case cases[] = {{"ABCDEFG", 7, 639}, {"ABC DEFG", 7, 640}, {"ABCDEFGH", 7, 730},
                        {"ABCDEFG", 5, 457}, {"ABC DEFG", 5, 457}, {"ABCDEFGH", 5, 522}};
  Surface s;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' size " << c.size);
    const Drawn d = draw(f, s, 10, c.size, c.text, 0, 100);
    EXPECT_EQ(d.width, c.width);
    if (c.width <= kWidth) {
      EXPECT_GE(d.ink.left, 0);
      EXPECT_LE(d.ink.right, c.width - 1);
      EXPECT_GE(d.ink.right, c.width - 1 - 4 * c.size);
    }
  }
  DrawState st;
  st.font = 3;
  st.char_size = 5;
  EXPECT_EQ(f.text_width(st, "ABC"), 24);  // no sans file in the fixture: built-in font, size 1
}

// A folder without the font files gives the built-in font at size 1 for every stroked font, and
// the built-in font itself still scales.
TEST(Text, MissingOrBrokenFontsFallBackToTheBuiltInFontAtSizeOne) {
  const std::string broken = temp_dir("flagshow-broken-fonts");
  for (const char* name : {"futural", "timesr", "timesrb"}) {
    std::FILE* out = std::fopen((broken + "/" + name + ".jhf").c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("12345 99%~)[)#\n", out);
    std::fclose(out);
  }
  for (const std::string& folder : {temp_dir("flagshow-no-fonts"), broken}) {
    Fonts f(folder);
    Surface s;
    for (int font : {3, 8, 10}) {
      EXPECT_FALSE(f.stroked_available(font));
      const Drawn d = draw(f, s, font, 7, "INDIA", 319, 239, 1, 1);
      EXPECT_EQ(d.width, 40);
      EXPECT_EQ(d.height, 8);
      ASSERT_FALSE(d.ink.empty());
      EXPECT_GE(d.ink.left, 319 - 20);
      EXPECT_LE(d.ink.right, 319 + 19);
      EXPECT_GE(d.ink.top, 239 - 4);
      EXPECT_LE(d.ink.bottom, 239 + 3);
    }
    const Drawn big = draw(f, s, 0, 3, "INDIA", 0, 0);
    EXPECT_EQ(big.width, 5 * 24);
    EXPECT_EQ(big.height, 24);
  }
}

}  // namespace
}  // namespace flagshow
