// SPDX-License-Identifier: GPL-2.0-or-later
// Hershey fonts: the glyphs of a .jhf file that passed check_font_data (platform/fontfile.h).
//
// Line k of the file is character 32 + k. A line is the glyph's number (five columns, blank for
// 0), its vertex count n (three columns, the bearings included) and n pairs of characters, each
// a coordinate as its distance from 'R': first the left and right bearing, then the vertices. The
// pair " R" lifts the pen: it starts a new path (one more, empty, when nothing follows), except
// as the first vertex, where it is a point like any other. Coordinates come out as libhersheyfont
// gives them, so that a text is drawn the same with either: x from the left bearing, y up from
// the baseline nine units below 'R', the width the right bearing less the left. A line with only
// its bearings (n = 1) has no path. Characters without a line have no glyph (all zero).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace flagshow {

struct HersheyVertex {
  std::int16_t x = 0, y = 0;
  bool operator==(const HersheyVertex&) const = default;
};

struct HersheyGlyph {
  unsigned number = 0;  // the line's glyph number
  int width = 0;
  std::vector<std::vector<HersheyVertex>> paths;  // each a polyline; a single vertex is a dot
};

struct HersheyFont {
  std::array<HersheyGlyph, 256> glyphs{};  // by character code
};

// The glyphs of `checked` (bytes check_font_data accepted; anything else reads as far as it can).
HersheyFont parse_hershey(std::string_view checked);

}  // namespace flagshow
