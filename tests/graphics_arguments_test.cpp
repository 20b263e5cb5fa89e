// SPDX-License-Identifier: GPL-2.0-or-later
// What the graphics calls do with arguments outside the values they are made for: colours keep
// their low four bits, unknown registers are ignored, unknown fonts are the built-in one, sizes
// are clamped to 1-10, thickness is 3 or 1, bad justification is ignored, and image blocks larger
// than the surface are empty blocks of a header alone, which stamp nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/graphics.h"
#include "tests/testkit.h"

namespace flagshow {
namespace {

using Picture = std::vector<std::uint8_t>;

// What `paint` draws on a cleared surface.
Picture drawn(testkit::Canvas& cv, const std::function<void()>& paint) {
  cleardevice();
  paint();
  const std::uint8_t* p = cv.surface().data();
  return Picture(p, p + kWidth * kHeight);
}

// Equal pictures, or where they first differ (a failure never prints 300,000 pixels).
::testing::AssertionResult same(const Picture& a, const Picture& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i])
      return ::testing::AssertionFailure() << "differ first at (" << i % kWidth << ", " << i / kWidth
                                           << "): " << int{a[i]} << " against " << int{b[i]};
  return ::testing::AssertionSuccess();
}

bool blank(const Picture& p) {
  for (std::uint8_t c : p)
    if (c != 0) return false;
  return true;
}

const int kOddValues[] = {-1, -12, -32768, 11, 16, 31, 100, 255, 32767};

TEST(Arguments, ColourNumbersKeepTheirLowFourBits) {
  testkit::Canvas cv;
  const Surface& s = cv.surface();
  for (int c : {16, 20, 31, -1, -12, 255, 32767, -32768}) {
    SCOPED_TRACE(c);
    cleardevice();
    putpixel(5, 5, c);
    setcolor(c);
    line(0, 10, 20, 10);
    setfillstyle(1, c);
    bar(0, 20, 5, 25);
    EXPECT_EQ(s.pixel(5, 5), c & 15);
    EXPECT_EQ(s.pixel(10, 10), c & 15);
    EXPECT_EQ(s.pixel(2, 22), c & 15);
  }
  // A flood fill's border is matched by its low four bits too: 20 stops at red (4).
  cleardevice();
  setcolor(4);
  rectangle(100, 100, 200, 150);
  setfillstyle(1, 14);
  floodfill(150, 120, 20);
  EXPECT_EQ(s.pixel(150, 120), 14);
  EXPECT_EQ(s.pixel(100, 100), 4);
  EXPECT_EQ(s.pixel(50, 50), 0) << "the fill leaked past the border";
}

TEST(Arguments, RegistersOutside0To63AreIgnored) {
  testkit::Canvas cv;
  const Surface before = cv.surface();
  for (int n : {64, 65, -1, 1000, 32767, -32768}) setrgbpalette(n, 1, 2, 3);
  for (int n = 0; n < kRegisters; ++n) EXPECT_EQ(cv.surface().reg(n), before.reg(n)) << "register " << n;
}

TEST(Arguments, UnknownFontsAreTheBuiltInFont) {
  testkit::Canvas cv;
  settextjustify(1, 1);
  auto write = [](int font) {
    return [font] {
      settextstyle(font, 0, 2);
      outtextxy(319, 239, "Flags 38");
    };
  };
  settextstyle(0, 0, 2);
  const int width = textwidth("Flags 38");
  const Picture builtin = drawn(cv, write(0));
  ASSERT_FALSE(blank(builtin));
  for (int font : {1, 2, 4, 7, 9, 11, -1, -32768, 32767}) {
    SCOPED_TRACE(font);
    EXPECT_TRUE(same(drawn(cv, write(font)), builtin));
    EXPECT_EQ(textwidth("Flags 38"), width);
  }
  // The three stroked fonts are not the built-in one, so the comparison above means something.
  for (int font : {3, 8, 10}) {
    if (cv.context().fonts.stroked_available(font)) {
      EXPECT_FALSE(same(drawn(cv, write(font)), builtin)) << font;
    }
  }
}

TEST(Arguments, TextSizesAreClampedTo1To10) {
  testkit::Canvas cv;
  settextjustify(0, 2);
  for (int font : {0, 3}) {
    auto write = [font](int size) {
      return [font, size] {
        settextstyle(font, 0, size);
        outtextxy(20, 20, "Ab");
      };
    };
    auto width = [font](int size) {
      settextstyle(font, 0, size);
      return textwidth("Ab");
    };
    const Picture smallest = drawn(cv, write(1)), largest = drawn(cv, write(10));
    ASSERT_FALSE(same(smallest, largest));
    for (int size : {0, -1, -32768}) {
      EXPECT_TRUE(same(drawn(cv, write(size)), smallest)) << "font " << font << " size " << size;
      EXPECT_EQ(width(size), width(1)) << "font " << font << " size " << size;
    }
    for (int size : {11, 100, 32767}) {
      EXPECT_TRUE(same(drawn(cv, write(size)), largest)) << "font " << font << " size " << size;
      EXPECT_EQ(width(size), width(10)) << "font " << font << " size " << size;
    }
  }
}

TEST(Arguments, LineThicknessIsThreeOrOne) {
  testkit::Canvas cv;
  setcolor(15);
  auto lines = [](int thickness) {
    return [thickness] {
      setlinestyle(0, 0xFFFF, thickness);
      line(10, 10, 300, 200);
      circle(400, 300, 50);
      rectangle(500, 20, 600, 80);
    };
  };
  const Picture thin = drawn(cv, lines(1)), thick = drawn(cv, lines(3));
  ASSERT_FALSE(same(thin, thick));
  for (int t : {0, 2, 4, -3, -1, 100, 32767, -32768}) EXPECT_TRUE(same(drawn(cv, lines(t)), thin)) << t;
}

TEST(Arguments, JustificationOutside0To2IsIgnored) {
  testkit::Canvas cv;
  setcolor(15);
  settextstyle(0, 0, 2);
  auto write = [](int h, int v) {
    return [h, v] {
      settextjustify(h, v);
      outtextxy(319, 239, "Centre");
    };
  };
  const Picture centred = drawn(cv, write(1, 1));
  for (int bad : kOddValues) {
    SCOPED_TRACE(bad);
    settextjustify(1, 1);
    EXPECT_TRUE(same(drawn(cv, write(bad, bad)), centred));
  }
  // A bad value on one axis leaves that axis alone and still sets the other.
  const Picture right_centre = drawn(cv, write(2, 1));
  ASSERT_FALSE(same(right_centre, centred));
  settextjustify(1, 1);
  EXPECT_TRUE(same(drawn(cv, write(2, 7)), right_centre));
  settextjustify(1, 1);
  const Picture centre_top = drawn(cv, write(1, 2));
  settextjustify(1, 1);
  EXPECT_TRUE(same(drawn(cv, write(-4, 2)), centre_top));
}

TEST(Arguments, ImageSizeIsAHeaderAloneForBlocksLargerThanTheSurface) {
  testkit::Canvas cv;
  struct Case {
    int l, t, r, b;
    unsigned size;
  } const cases[] = {
      {308, 163, 331, 183, 4 + 24 * 21},
      {331, 183, 308, 163, 4 + 24 * 21},     // corners in either order
      {0, 0, 639, 479, 4 + 640 * 480},       // the whole surface
      {-100, -50, 539, 429, 4 + 640 * 480},  // as large as the surface, partly off it
      {5, 5, 5, 5, 4 + 1},
      {-1, 0, 639, 479, 4},  // one column too wide
      {0, 0, 639, 480, 4},   // one row too tall
      {-32768, -32768, 32767, 32767, 4},
      {32767, 0, -32768, 0, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(imagesize(c.l, c.t, c.r, c.b), c.size) << c.l << "," << c.t << " " << c.r << "," << c.b;
}

TEST(Arguments, ImageCallsOnBlocksLargerThanTheSurfaceDoNothing) {
  testkit::Canvas cv;
  testkit::fill_noise(cv.surface());
  const Surface before = cv.surface();
  // getimage writes the header of an empty block into the 4 bytes imagesize asked for, and no
  // more; stamping it, as a caller following size, capture, stamp would, changes nothing.
  for (const auto& b : {std::array{-1, 0, 639, 479}, std::array{-32768, -32768, 32767, 32767}}) {
    std::uint8_t buf[16];
    std::memset(buf, 0xAB, sizeof buf);
    ASSERT_EQ(imagesize(b[0], b[1], b[2], b[3]), 4u);
    getimage(b[0], b[1], b[2], b[3], buf);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], 0xFF);
    for (int i = 4; i < 16; ++i) EXPECT_EQ(buf[i], 0xAB);
    for (int op = 0; op < 5; ++op) putimage(0, 0, buf, op);
  }
  // putimage ignores a header that claims more than the surface, and reads no pixels after it.
  const std::uint8_t wide[4] = {0x80, 0x02, 0x00, 0x00};  // 641 x 1
  const std::uint8_t tall[4] = {0x00, 0x00, 0xE0, 0x01};  // 1 x 481
  for (int op = 0; op < 5; ++op) {
    putimage(0, 0, wide, op);
    putimage(0, 0, tall, op);
  }
  EXPECT_EQ(std::memcmp(cv.surface().data(), before.data(), kWidth * kHeight), 0);
}

TEST(Arguments, UnknownImageOpsCopy) {
  testkit::Canvas cv;
  testkit::fill_noise(cv.surface(), 7);
  std::vector<std::uint8_t> block(imagesize(10, 10, 49, 39));
  getimage(10, 10, 49, 39, block.data());
  auto stamp = [&](int op) {
    return [&, op] {
      testkit::fill_noise(cv.surface(), 3);
      putimage(200, 100, block.data(), op);
    };
  };
  const Picture copied = drawn(cv, stamp(0));
  for (int op : {5, 6, -1, 255, 32767, -32768}) EXPECT_TRUE(same(drawn(cv, stamp(op)), copied)) << op;
  EXPECT_FALSE(same(drawn(cv, stamp(1)), copied));  // xor is not a copy over noise
}

}  // namespace
}  // namespace flagshow
