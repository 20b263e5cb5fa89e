// SPDX-License-Identifier: GPL-2.0-or-later
// A screensaver's command line, as Windows gives it: "/s" to show it, "/p HWND" (or "/p:HWND")
// to draw the preview into the Screen Saver Settings dialog's window HWND, "/c" or "/c:HWND" for
// its settings dialog (owned by HWND), and nothing at all for the settings too. The letters may be
// either case and come after '-' as well as '/'; HWND is a decimal number. Plain arithmetic on
// strings, so that it can be checked anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flagshow::win {

struct SaverCommand {
  enum class Kind { Settings, Show, Preview, Mistake };
  Kind kind = Kind::Settings;
  std::uintptr_t window = 0;  // the preview's window, or the settings dialog's owner (0: none)
  std::string error;          // for a mistake: what was wrong, one line without its newline
};

// `args` without the program's name.
SaverCommand parse_saver_command(const std::vector<std::string>& args);

}  // namespace flagshow::win
