// SPDX-License-Identifier: GPL-2.0-or-later
// Colour numbers to pixels, as the window and the recorder turn them: the 16 shown colours as
// one lookup table of 32-bit pixels, and a row of colour numbers through a table at a whole
// multiple of its width.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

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

}  // namespace flagshow
