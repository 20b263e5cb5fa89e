// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/context.h"
#include "platform/text.h"

namespace flagshow {

#ifndef FLAGSHOW_FONT_DIR
// A fallback: a definition given by the build wins.
#define FLAGSHOW_FONT_DIR "/usr/share/hershey-fonts"
#endif

std::string default_font_folder() {
  return FLAGSHOW_FONT_DIR;
}

// Has no fonts of its own, so every name gives nullopt.
std::optional<std::string_view> builtin_font(std::string_view) {
  return std::nullopt;
}

}  // namespace flagshow
