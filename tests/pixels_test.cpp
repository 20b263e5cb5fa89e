// SPDX-License-Identifier: GPL-2.0-or-later
// The picture scaled into an image of any size (as the saver draws it): exact at whole multiples,
// averaged where made smaller, clipped where it reaches past the image, and only the rectangle
// asked for; and colours packed into a visual's channel layout.
#include "platform/pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace flagshow {
namespace {

// A picture whose colour numbers vary by pixel, in a palette of distinct colours.
struct Picture {
  Picture() {
    // Colour numbers step by 7 along a row and by 3 down a column, modulo 16, so neighbouring
    // pixels always differ and a picture drawn one pixel off is noticed.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        pixels[y * kWidth + x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
    // Channels must stay within six bits, 0 to 63. For colours 0 to 15 they run from 0 to 60, from
    // 63 down to 48 and from 0 to 15, so swapped channels show up too.
    for (int c = 0; c < kColours; ++c)
      palette[c] = Rgb6{static_cast<std::uint8_t>(c * 4), static_cast<std::uint8_t>(63 - c),
                        static_cast<std::uint8_t>(c)};
  }
  Rgb8 at(int x, int y) const { return to8bit(palette[pixels[y * kWidth + x]]); }
  std::array<std::uint8_t, kWidth * kHeight> pixels{};
  std::array<Rgb6, kColours> palette{};
};

// Marks image pixels that nothing has drawn. Colours packed with the default masks leave the top
// byte zero, so no drawn pixel can equal it.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

struct Image {
  Image(int width, int height)
      : w(width), h(height), px(static_cast<std::size_t>(width) * height, kUntouched) {}
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(px.data()); }
  // In bytes, while at() counts in pixels: rows are packed without padding, so a width of 1280
  // gives 5120.
  std::ptrdiff_t stride() const { return w * 4; }
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
  int w, h;
  std::vector<std::uint32_t> px;
};

const PixelMasks kXrgb{};
const Area kWhole{0, 0, kWidth, kHeight};

TEST(ScaledPicture, WholeMultiplesAreExactAndSmallerIsTheAverage) {
  const Picture p;
  struct Case {
    int w, h, n;  // image size; n: picture pixels per image pixel (negative: image pixels per picture pixel)
  };
  for (const Case c : {Case{640, 480, -1}, Case{1280, 960, -2}, Case{1920, 1440, -3}, Case{320, 240, 2}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    Image img(c.w, c.h);
    ScaledPicture s;
    // The picture fills the image exactly, so the scale is the image's size over 640 x 480.
    s.place(c.w, c.h, Area{0, 0, c.w, c.h});
    EXPECT_EQ(s.draw(p.pixels.data(), p.palette, kXrgb, kWhole, img.data(), img.stride()),
              (Area{0, 0, c.w, c.h}));
    // Steps of 7 and 5 share no factor with the scales 2 and 3, so the samples fall on every
    // position within an enlarged pixel.
    for (int y = 0; y < c.h; y += 7)
      for (int x = 0; x < c.w; x += 5) {
        if (c.n < 0) {
          ASSERT_EQ(img.at(x, y), xrgb(p.at(x / -c.n, y / -c.n))) << x << "," << y;
          continue;
        }
        // The expected average is taken over the eight-bit colours, not the palette's six-bit
        // ones, and rounds down: at n = 2 four values are summed and divided by 4.
        unsigned r = 0, g = 0, b = 0;
        for (int dy = 0; dy < c.n; ++dy)
          for (int dx = 0; dx < c.n; ++dx) {
            const Rgb8 q = p.at(x * c.n + dx, y * c.n + dy);
            r += q.r, g += q.g, b += q.b;
          }
        const unsigned k = c.n * c.n;
        ASSERT_EQ(img.at(x, y), xrgb(Rgb8{static_cast<std::uint8_t>(r / k), static_cast<std::uint8_t>(g / k),
                                          static_cast<std::uint8_t>(b / k)}))
            << x << "," << y;
      }
  }
}

TEST(ScaledPicture, DrawsOnlyTheRectangleAskedForAndClipsToTheImage) {
  const Picture p;
  // dst is where the whole picture would lie in the image, r the part asked for in picture pixels,
  // and drawn the image pixels that must change.
  struct Case {
    const char* name;
    int w, h;
    Area dst, r, drawn;
  };
  // In the first row the scale is 1280 / 640 = 2, so x = 60 + 16 * 2 = 92 and y = 32 * 2 = 64. The
  // second tile would start at 1024, past the width of 1000. The third starts at 992, leaving 8
  // columns. The last loses the 100 columns left of the image.
  const Case cases[] = {
      {"a tile at 2 x 2, centred on black",
       1400,
       960,
       {60, 0, 1280, 960},
       {16, 32, 16, 16},
       {92, 64, 32, 32}},
      {"a tile past the image's right edge", 1000, 960, {0, 0, 1280, 960}, {512, 0, 16, 16}, {0, 0, 0, 0}},
      {"a tile cut by the right edge", 1000, 960, {0, 0, 1280, 960}, {496, 0, 16, 16}, {992, 0, 8, 32}},
      {"the whole picture off to the left", 800, 600, {-100, 0, 800, 600}, kWhole, {0, 0, 700, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image img(c.w, c.h);
    ScaledPicture s;
    s.place(c.w, c.h, c.dst);
    const Area got = s.draw(p.pixels.data(), p.palette, kXrgb, c.r, img.data(), img.stride());
    // An empty result may have any position, and either side may be zero, so only its emptiness is
    // checked.
    if (c.drawn.w == 0) {
      EXPECT_TRUE(got.w == 0 || got.h == 0);
    } else {
      EXPECT_EQ(got, c.drawn);
    }
    // Looks at the whole image, which catches both gaps inside the rectangle and pixels spilt
    // outside it.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const bool inside =
            x >= c.drawn.x && x < c.drawn.x + c.drawn.w && y >= c.drawn.y && y < c.drawn.y + c.drawn.h;
        ASSERT_EQ(img.at(x, y) != kUntouched, inside) << x << "," << y;
      }
  }
}

TEST(PixelMasks, PacksTheTopBitsOfEachChannelWhereItsMaskIs) {
  // In 5-6-5 the low bits are dropped: 0xF8 >> 3 is 0x1F, 0x84 >> 2 is 0x21 and 0x0F >> 3 is 1.
  const Rgb8 c{0xF8, 0x84, 0x0F};
  EXPECT_EQ(PixelMasks{}.pack(c), 0xF8840Fu);
  EXPECT_EQ((PixelMasks{0xFF, 0xFF00, 0xFF0000}.pack(c)), 0x0F84F8u);                        // blue first
  EXPECT_EQ((PixelMasks{0xF800, 0x7E0, 0x1F}.pack(c)), (0x1Fu << 11 | 0x21u << 5 | 0x01u));  // 5-6-5
}

}  // namespace
}  // namespace flagshow
