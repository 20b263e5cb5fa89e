// SPDX-License-Identifier: GPL-2.0-or-later
#include <string_view>

#include "platform/context.h"
#include "platform/text.h"

namespace flagshow {

namespace builtin_fonts {
// The build's copies of the font files (cmake/embed_fonts.cmake).
extern const std::string_view futural, timesr, timesrb;
}  // namespace builtin_fonts

std::string default_font_folder() {
  return "";
}

std::optional<std::string_view> builtin_font(std::string_view name) {
  if (name == "futural.jhf") return builtin_fonts::futural;
  if (name == "timesr.jhf") return builtin_fonts::timesr;
  if (name == "timesrb.jhf") return builtin_fonts::timesrb;
  return std::nullopt;
}

}  // namespace flagshow
