// SPDX-License-Identifier: GPL-2.0-or-later
// Integer division rounded down (floor_div) or up (ceil_div), for any signed integer type, 128-bit
// ones included. C++ rounds a quotient towards zero, which for a negative one is up, not down; the
// text's glyph positions, the raster's line steps and the display clock's refresh grid all need
// the floor or the ceiling on both sides of zero. The divisor must not be zero, and the quotient
// must fit (not the lowest value divided by -1).
#pragma once

namespace flagshow {

template <class T>
constexpr T floor_div(T a, T b) {
  const T q = a / b;
  return a % b != 0 && (a < 0) != (b < 0) ? q - 1 : q;
}

template <class T>
constexpr T ceil_div(T a, T b) {
  const T q = a / b;
  return a % b != 0 && (a < 0) == (b < 0) ? q + 1 : q;
}

}  // namespace flagshow
