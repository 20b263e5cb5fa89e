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

// The picture in an image of any size, at a place in it (place_picture's), black around, in one
// of two ways. place(): each image pixel shows the picture's pixel under its centre where the
// picture is enlarged, so a whole multiple is exact, and the average of the picture's pixels
// under it where the picture is made smaller (the saver's way). place_filtered(): the picture
// enlarged a whole number of times, each pixel a square, then filtered linearly to its size (the
// window's way between whole multiples, where a one-pixel pattern such as a veil must stay an
// even texture): each image pixel mixes, across and down, the two enlarged pixels on either
// side of where its centre falls, in 128ths, the mix and its rounding those of SDL's software
// renderer (SDL_SoftStretchLinear as its SSE2 and NEON code computes it), so that parts drawn
// here match the whole picture drawn there. Either way draw() draws any rectangle of the picture
// alone, and exactly as a whole drawing makes those pixels.
class ScaledPicture {
 public:
  // An image of w x h pixels, the picture at dst (which may reach past the image's edges).
  void place(int w, int h, const Area& dst);
  // The same, the picture enlarged `whole` times (at least 1) and then filtered to dst's size.
  void place_filtered(int w, int h, const Area& dst, int whole);
  // Draws the picture's rectangle r of `pixels` (colour numbers, kWidth a row) in `palette` into
  // `image` (rows of `stride` bytes, pixels in `masks`' layout) and returns the image's rectangle
  // that shows it: empty (w or h 0) when none of r is in the image. Filtered, that rectangle
  // reaches as far as the filter carries r's pixels, a pixel or two beyond r's enlarged place.
  Area draw(const std::uint8_t* pixels, const std::array<Rgb6, kColours>& palette, const PixelMasks& masks,
            const Area& r, std::uint8_t* image, std::ptrdiff_t stride) const;

 private:
  // One direction: the picture columns (rows) each image column (row) shows, from src, span of
  // them (src -1 for the black around); filtered, span is 1 or 2 and mix the weight of the
  // second in 128ths. Picture columns [a, b) land in image columns [first[a], end[b]).
  struct Axis {
    std::vector<int> src, span, mix, first, end;
    void map(int size, int at, int n, int picture);
    void map_filtered(int size, int at, int n, int picture, int whole);
    void index(int size, int at, int n, int picture);
    // Whether image rows (columns) i and j show the same.
    bool same(int i, int j) const { return src[i] == src[j] && span[i] == span[j] && mix[i] == mix[j]; }
  };
  Axis x_, y_;
  bool filtered_ = false;
};

}  // namespace flagshow
