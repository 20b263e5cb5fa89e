// Text: the stroked fonts and the built-in 8 x 8 font.
//
// Fonts 3 (sans serif), 8 (complex) and 10 (bold) are Hershey vector fonts read from a font
// folder (Debian's hershey-fonts-data by default). A font that cannot be loaded falls back to the
// built-in 8 x 8 font at size 1. Font 0, and any other number, is the built-in font, which scales
// by whole multiples of its size. Stroked text scales linearly with the size number.
//
// text_width agrees exactly with what draw_text puts on the surface: it is the width of the box
// the text is justified in. With centred justification the box is centred on the point in both
// directions.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/surface.h"

namespace flagshow {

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
