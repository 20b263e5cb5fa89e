// SPDX-License-Identifier: GPL-2.0-or-later
// Rounded integer division on both sides of zero, in the widths the text, the raster and the
// display clock use it in.
#include "platform/divide.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace flagshow {
namespace {

__extension__ using i128 = __int128;

TEST(Divide, FloorAndCeilingOnBothSidesOfZero) {
  const struct {
    std::int64_t a, b, floor, ceil;
  } cases[] = {
      {7, 2, 3, 4},
      {-7, 2, -4, -3},
      {7, -2, -4, -3},
      {-7, -2, 3, 4},
      {6, 3, 2, 2},
      {-6, 3, -2, -2},
      {0, 5, 0, 0},
      {-1, 5, -1, 0},
      {1, 5, 0, 1},
      {INT64_MAX, 1'000'000'000, 9'223'372'036, 9'223'372'037},
      {INT64_MIN, 1'000'000'000, -9'223'372'037, -9'223'372'036},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    EXPECT_EQ(floor_div(c.a, c.b), c.floor);
    EXPECT_EQ(ceil_div(c.a, c.b), c.ceil);
  }
  // Past 64 bits, as the line clipper's products are.
  const i128 big = i128{1} << 100;
  EXPECT_TRUE(floor_div(-big - 1, i128{3}) == -((big + 1 + 2) / 3));
  EXPECT_TRUE(ceil_div(big + 1, i128{3}) == (big + 1 + 2) / 3);
}

}  // namespace
}  // namespace flagshow
