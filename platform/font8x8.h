// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in 8 x 8 font: our own glyphs for the printable ASCII characters, ' ' (32) to '~'
// (126). A glyph is eight rows, top first; bit 7 of a row is its leftmost pixel. Capitals stand
// in rows 0-6 and descenders use row 7. The text module (platform/text.h) draws them.
#pragma once

#include <array>
#include <cstdint>

namespace flagshow {

constexpr int kFont8x8First = 32, kFont8x8Last = 126;

using Glyph8x8 = std::array<std::uint8_t, 8>;

// The glyph of `c`, which must lie in [kFont8x8First, kFont8x8Last].
const Glyph8x8& glyph8x8(unsigned char c);

}  // namespace flagshow
