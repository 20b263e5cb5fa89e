// Text: box metrics against what is drawn, justification, the show's texts, scaling, the
// fallback font and the fixed-advance fixture.
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/context.h"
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

// A folder without the font files gives the built-in font at size 1 for every stroked font, and
// the built-in font itself still scales.
TEST(Text, EmptyFolderFallsBackToTheBuiltInFontAtSizeOne) {
  Fonts f(temp_dir("flagshow-no-fonts"));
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

}  // namespace
}  // namespace flagshow
