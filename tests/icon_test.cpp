// The program's icon is India's flag whatever the show's globals hold when it is made (before the
// show starts they hold nothing), and making it leaves them as they were.
#include "show/icon.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "show/globals.h"

namespace flagshow {
namespace {

std::array<int, 4> at(const std::vector<std::uint8_t>& icon, int size, int px, int py) {
  const std::uint8_t* p = &icon[(static_cast<std::size_t>(py) * size + px) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(Icon, IndiaBeforeTheShowStarts) {
  mx = my = x = y = 0;
  const std::vector<std::uint8_t> icon = icon_rgba(64);
  ASSERT_EQ(icon.size(), 64u * 64 * 4);
  EXPECT_EQ(at(icon, 64, 32, 0), (std::array<int, 4>{0, 0, 0, 0}));          // transparent above
  EXPECT_EQ(at(icon, 64, 2, 12), (std::array<int, 4>{251, 89, 0, 255}));     // saffron
  EXPECT_EQ(at(icon, 64, 2, 32), (std::array<int, 4>{255, 255, 255, 255}));  // white
  EXPECT_EQ(at(icon, 64, 2, 50), (std::array<int, 4>{0, 170, 0, 255}));      // green
  EXPECT_EQ(at(icon, 64, 32, 63), (std::array<int, 4>{0, 0, 0, 0}));         // transparent below
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(my, 0);
}

}  // namespace
}  // namespace flagshow
