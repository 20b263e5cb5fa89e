// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/hershey.h"

namespace flagshow {

namespace {

// Walks the text line by line, each line taking the next character code from 32 up, and turns its
// byte pairs into polylines measured from the left bearing. Reading stops after code 255 or at the
// end of the text. With the baseline at 91, a byte 'R' (82) becomes y = 9.
constexpr int kBaseline = 'R' + 9;  // y = 0, with y counted upwards

int digits(std::string_view field) {
  int v = 0;
  for (char c : field)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  return v;
}

}  // namespace

HersheyFont parse_hershey(std::string_view checked) {
  HersheyFont font;
  std::size_t at = 0;
  for (int code = 32; code < 256 && at < checked.size(); ++code) {
    std::size_t end = checked.find('\n', at);
    if (end == std::string_view::npos) end = checked.size();
    const std::string_view line = checked.substr(at, end - at);
    at = end + 1;
    // Too short for number, count and both bearings: the glyph stays empty, but the line has still
    // used up its code.
    if (line.size() < 10) continue;
    HersheyGlyph& g = font.glyphs[code];
    g.number = static_cast<unsigned>(digits(line.substr(0, 5)));
    const int left = static_cast<unsigned char>(line[8]);
    g.width = static_cast<unsigned char>(line[9]) - left;
    // The bound i + 1 leaves out an odd last byte.
    for (std::size_t i = 10; i + 1 < line.size(); i += 2) {
      const bool pen_up = line[i] == ' ' && line[i + 1] == 'R';
      if (g.paths.empty() || (pen_up && i > 10)) g.paths.emplace_back();
      if (pen_up && i > 10) continue;
      g.paths.back().push_back(
          HersheyVertex{static_cast<std::int16_t>(static_cast<unsigned char>(line[i]) - left),
                        static_cast<std::int16_t>(kBaseline - static_cast<unsigned char>(line[i + 1]))});
    }
  }
  return font;
}

}  // namespace flagshow
