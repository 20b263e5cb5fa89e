// SPDX-License-Identifier: GPL-2.0-or-later
// Colour numbers to pixels, as the window, the recorder and the saver turn them: the 16 shown
// colours as one lookup table of 32-bit pixels, a row of colour numbers through a table at a whole
// multiple of its width, and the picture scaled to any size into an image of 32-bit pixels.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/frames.h"
#include "platform/surface.h"

namespace flagshow {

// The shown palette as opaque pixels 0xFFRRGGBB (ARGB8888: blue, green, red, alpha in
// little-endian memory, which FFmpeg calls bgra and, ignoring the alpha, bgr0).
inline std::array<std::uint32_t, kColours> argb_palette(const std::array<Rgb6, kColours>& palette) {
  std::array<std::uint32_t, kColours> argb{};
  for (int c = 0; c < kColours; ++c) argb[c] = 0xFF000000u | xrgb(to8bit(palette[c]));
  return argb;
}

// Writes `count` colour numbers from `in` to `out` through `table`, each `n` times over.
template <class T>
void scale_row(const std::uint8_t* in, int count, const std::array<T, kColours>& table, int n, T* out) {
  if (n == 1) {
    for (int x = 0; x < count; ++x) out[x] = table[in[x] & 15];
  } else {
    for (int x = 0; x < count; ++x) std::fill_n(out + x * n, n, table[in[x] & 15]);
  }
}

// A 32-bit pixel layout given by where its channels' bits are (an X visual's masks, say), at most
// 8 of them a channel.
struct PixelMasks {
  std::uint32_t red = 0xFF0000, green = 0xFF00, blue = 0xFF;
  // The colour in this layout: each 8-bit intensity's top bits, as many as its mask has.
  std::uint32_t pack(Rgb8 c) const;
};

// The picture in an image of any size, at a place in it (place_picture's), black around. Each
// image pixel shows the picture's pixel under its centre where the picture is enlarged, so a
// whole multiple is exact, and the average of the picture's pixels under it where the picture is
// made smaller.
class ScaledPicture {
 public:
  // An image of w x h pixels, the picture at dst (which may reach past the image's edges).
  void place(int w, int h, const Area& dst);
  // Draws the picture's rectangle r of `pixels` (colour numbers, kWidth a row) in `palette` into
  // `image` (rows of `stride` bytes, pixels in `masks`' layout) and returns the image's rectangle
  // that shows it: empty (w or h 0) when none of r is in the image.
  Area draw(const std::uint8_t* pixels, const std::array<Rgb6, kColours>& palette, const PixelMasks& masks,
            const Area& r, std::uint8_t* image, std::ptrdiff_t stride) const;

 private:
  // One direction: the picture columns (rows) each image column (row) shows, from src, span of
  // them (src -1 for the black around); picture columns [a, b) land in image columns
  // [first[a], end[b]).
  struct Axis {
    std::vector<int> src, span, first, end;
    void map(int size, int at, int n, int picture);
  };
  Axis x_, y_;
};

}  // namespace flagshow
