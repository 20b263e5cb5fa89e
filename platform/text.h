// SPDX-License-Identifier: GPL-2.0-or-later
// Text: the stroked fonts and the built-in 8 x 8 font.
//
// Fonts. 3 (sans serif), 8 (complex) and 10 (bold) are Hershey vector fonts, read from the Fonts
// object's folder (by default Debian's hershey-fonts-data on Linux, and on Windows the copies of
// those files built into the program: builtin_font) as futural.jhf, timesr.jhf and timesrb.jhf. Each is
// loaded the first time it is used and kept until the Fonts object goes. A stroked font that cannot be loaded
// falls back to the built-in 8 x 8 font at size 1, whatever size was asked. A file is read once and checked
// (platform/fontfile.h), and those same bytes are parsed (platform/hershey.h), so one renamed over the path
// meanwhile never reaches them; a missing, refused or unreadable one prints one line on stderr, "flagshow:
// cannot use font FILE: reason, using the built-in font", the first time its face is used. Font 0, and any
// other number, is the built-in font, our own glyphs for ASCII 32-126 (platform/font8x8.h), in which size n
// draws each glyph pixel as an n x n block (a glyph is 8n x 8n).
//
// Size. Sizes below 1 count as 1 and above 10 as 10. Stroked text scales linearly with the size:
// the cap height (the height of 'H' in font units) is size x 28/5 px for fonts 3 and 8 and
// size x 41/5 px for font 10, so at size 5 the sans and complex capitals are 28 px tall and at
// size 7 the bold ones 57 px.
//
// The box. A text's box is the sum of its glyph advances wide and text_height tall. A stroked
// glyph position X (font units from the start of the text) lands on column floor(X * scale); the
// width is ceil(total advance * scale), so text_width agrees exactly with draw_text and every
// drawn stroke lies inside the box horizontally. text_height is the cap height, baseline to the
// top of the capitals (floor(cap * scale) + 1 rows); descenders hang below the box and a few
// accents may rise above it. The built-in font's box is 8n per character by 8n.
// Widths saturate at INT_MAX for very long texts.
//
// Justification places the box on (x, y): hjust 0 starts it at column x, 1 centres it (its left
// column is x - width / 2), 2 ends it at column x; vjust 0 puts its bottom row (the baseline) on
// row y, 1 centres it (top row y - height / 2), 2 puts its top row on y.
//
// Text is drawn in the state's colour with 1-pixel strokes, clipped to the surface. The bold
// font's strokes are drawn with a square pen ceil(scale) pixels wide, reaching right of and below
// each stroke, so its parallel hairlines close up into solid letters; the pen stays inside the
// box horizontally and adds up to ceil(scale) - 1 rows below the baseline. Only glyphs
// that reach the surface are drawn, so a very long text costs little more than measuring it.
// Bytes without a glyph (control characters, bytes above 126) are skipped: no ink, no advance.
// Every direction draws horizontally.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/surface.h"

namespace flagshow {

// The copy of font file `name` (futural.jhf, timesr.jhf, timesrb.jhf) built into the program, where
// it carries them (Windows: platform/win32/fonts.cpp); nothing elsewhere. A Fonts object whose
// folder is "" reads these, checked as any font file is.
std::optional<std::string_view> builtin_font(std::string_view name);

class Fonts {
 public:
  explicit Fonts(std::string folder);
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  const std::string& folder() const { return folder_; }

  // Width and height in pixels of the box of `text` under the state's font, size and direction.
  int text_width(const DrawState& st, std::string_view text);
  int text_height(const DrawState& st, std::string_view text);
  // Draws `text` in the state's colour, justified on (x, y) by the state's justification.
  void draw_text(Surface& s, int x, int y, std::string_view text);

  // Whether stroked font `font` loaded from the folder (false means it falls back).
  bool stroked_available(int font);

  struct Impl;

 private:
  std::string folder_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace flagshow
