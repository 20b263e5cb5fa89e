// SPDX-License-Identifier: GPL-2.0-or-later
// The program's icon is India's flag as the show paints it, whole at every size, on a transparent
// square, and making it leaves the show's globals as they were.
#include "show/icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "platform/headless/headless.h"
#include "show/globals.h"
#include "tools/output/png.h"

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

// A launcher may crop the maskable icon to any shape inside the central circle of 4/5 of the side:
// the whole flag lies inside it, on opaque black.
TEST(Icon, MaskableIsTheWholeFlagInsideTheSafeCircleOnBlack) {
  for (int size : {48, 192, 512}) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> icon = maskable_icon_rgba(size);
    ASSERT_EQ(icon.size(), static_cast<std::size_t>(size) * size * 4);
    const double c = (size - 1) / 2.0, r = 0.4 * size;
    int outside = 0, saffron = 0, green = 0;
    for (int py = 0; py < size; ++py)
      for (int px = 0; px < size; ++px) {
        const Px p = at(icon, size, px, py);
        ASSERT_EQ(p.a, 255);
        const bool black = p.r + p.g + p.b == 0;
        if (!black && (px - c) * (px - c) + (py - c) * (py - c) > r * r) ++outside;
        saffron += p.r > 240 && p.g > 60 && p.g < 110 && p.b == 0;
        green += p.r == 0 && p.g > 150 && p.b == 0;
      }
    EXPECT_EQ(outside, 0);
    // Each band is about a third of a flag 16/25 of the side wide.
    const double band = size * 0.64 * size * 0.48 / 3;
    EXPECT_NEAR(saffron, band, band * 0.15);  // blended edges are a larger share when small
    EXPECT_NEAR(green, band, band * 0.15);
    const Px hub = at(icon, size, size / 2, size / 2);
    EXPECT_GT(hub.b, hub.r);
  }
}

// The web page's icons are palette PNGs when they have few colours: the same pixels, alpha included;
// a picture of more than 256 colours is written as RGBA.
TEST(Icon, IndexedPngHoldsTheSamePixels) {
  std::vector<std::uint8_t> many(32 * 32 * 4, 255);  // 1024 colours
  for (std::size_t i = 0; i < many.size() / 4; ++i) many[4 * i] = i & 255, many[4 * i + 1] = i >> 8 & 255;
  for (const auto& [name, rgba, indexed] :
       {std::tuple{"icon", icon_rgba(64), true}, std::tuple{"maskable", maskable_icon_rgba(64), true},
        std::tuple{"many colours", many, false}}) {
    SCOPED_TRACE(name);
    const int size = rgba.size() == 64 * 64 * 4 ? 64 : 32;
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    std::string error;
    ASSERT_TRUE(write_png_rgba_indexed(f, size, size, rgba.data(), &error)) << error;
    std::vector<std::uint8_t> file(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    ASSERT_EQ(std::fread(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    EXPECT_EQ((image.format & PNG_FORMAT_FLAG_COLORMAP) != 0, indexed);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, rgba);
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
