// The program's icon is India's flag as the show paints it, whole at every size, on a transparent
// square, and making it leaves the show's globals as they were.
#include "tools/icon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "show/globals.h"

namespace flagshow {
namespace {

struct Px {
  int r, g, b, a;
};

Px at(const std::vector<std::uint8_t>& rgba, int size, int px, int py) {
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(Icon, IsTheFlagOnATransparentSquare) {
  for (int size : {16, 32, 48, 101, 256}) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> icon = icon_rgba(size);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(size) * size * 4);
    const int h = size * 3 / 4, top = (size - h) / 2;

    EXPECT_EQ(at(icon, size, 0, 0).a, 0);
    EXPECT_EQ(at(icon, size, size - 1, size - 1).a, 0);

    // The left column crosses the three bands away from the wheel.
    const Px saffron = at(icon, size, 0, top + h / 6);
    const Px white = at(icon, size, 0, top + h / 2);
    const Px green = at(icon, size, 0, top + 5 * h / 6);
    EXPECT_EQ(saffron.a, 255);
    EXPECT_GT(saffron.r, 240);
    EXPECT_GT(saffron.g, 60);
    EXPECT_LT(saffron.g, 110);
    EXPECT_EQ(saffron.b, 0);
    EXPECT_EQ(white.r + white.g + white.b, 3 * 255);
    EXPECT_EQ(green.r, 0);
    EXPECT_GT(green.g, 150);
    EXPECT_EQ(green.b, 0);

    // The wheel's blue is at the centre.
    const Px hub = at(icon, size, size / 2, size / 2);
    EXPECT_GT(hub.b, hub.r);
    EXPECT_GT(hub.b, hub.g);
  }
}

TEST(Icon, LeavesTheGlobalsAlone) {
  mx = 11, my = 22, x = 33, y = 44;
  icon_rgba(32);
  EXPECT_EQ(mx, 11);
  EXPECT_EQ(my, 22);
  EXPECT_EQ(x, 33);
  EXPECT_EQ(y, 44);
}

}  // namespace
}  // namespace flagshow
