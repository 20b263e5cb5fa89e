// SPDX-License-Identifier: GPL-2.0-or-later
// The core's shared helpers: the shown colours in 8 bits and the box filter.
#include <gtest/gtest.h>

#include <vector>

#include "platform/surface.h"

namespace flagshow {
namespace {

TEST(Colours, SixBitIntensitiesRoundToEightBits) {
  EXPECT_EQ(to8bit(Rgb6{0, 21, 42}), (Rgb8{0, 85, 170}));
  EXPECT_EQ(to8bit(Rgb6{63, 1, 62}), (Rgb8{255, 4, 251}));
  EXPECT_EQ(xrgb(Rgb8{0x12, 0x34, 0x56}), 0x00123456u);
  Surface s;
  s.load_register(20, 63, 0, 0);  // colour 6 shows register 20
  const auto shown = to8bit(s.shown_palette());
  EXPECT_EQ(shown[6], (Rgb8{255, 0, 0}));
  EXPECT_EQ(shown[15], (Rgb8{255, 255, 255}));
}

TEST(BoxFilter, EachPixelIsTheRoundedMeanOfItsBlock) {
  Surface s;  // colour 0 black, 15 white, 1 blue (0, 0, 170)
  for (int py = 0; py < kHeight; ++py)
    for (int px = 0; px < kWidth; ++px) s.put(px, py, (px + py) % 2 ? 15 : 0);
  s.put(0, 0, 1);

  const std::vector<Rgb8> same = box_filter(s, kWidth, kHeight);
  ASSERT_EQ(same.size(), std::size_t{kWidth} * kHeight);
  EXPECT_EQ(same[0], (Rgb8{0, 0, 170}));
  EXPECT_EQ(same[1], (Rgb8{255, 255, 255}));

  const std::vector<Rgb8> quarter = box_filter(s, kWidth / 4, kHeight / 4);
  ASSERT_EQ(quarter.size(), std::size_t{kWidth / 4} * (kHeight / 4));
  // 8 white of 16, and in the first block one black turned blue: (8 * 255 + 170) / 16 rounds to 138.
  EXPECT_EQ(quarter[0], (Rgb8{128, 128, 138}));
  EXPECT_EQ(quarter[1], (Rgb8{128, 128, 128}));

  const std::vector<Rgb8> odd = box_filter(s, 101, 75);  // blocks of 6 or 7 columns and rows
  ASSERT_EQ(odd.size(), std::size_t{101} * 75);
  for (const Rgb8& c : odd) {
    EXPECT_NEAR(c.r, 128, 12);
    EXPECT_EQ(c.r, c.g);
  }
  EXPECT_EQ(box_filter(s, 1, 1).size(), 1u);
}

}  // namespace
}  // namespace flagshow
