// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own command line: how the window opens, and --help and --version. The show
// itself takes no arguments.
//
//   Options o = parse_options(args);   // args without the program name
//   if (o.exit) { write o.out to stdout, o.err to stderr; return o.status; }
//
// Options follow the GNU conventions: long options, `--scale N` or `--scale=N`, `--` ends the
// options. The first --help, --version or mistake, reading left to right, decides: help and
// version end with status 0, a mistake with one line naming it, a hint, and status 2.
#pragma once

#include <string>
#include <vector>

namespace flagshow {

struct Options {
  bool fullscreen = false;
  int scale = 0;  // 0: the largest whole multiple that fits the screen
  bool integer_scale = false;
  // As a screensaver: the show drawn on the root window, or into the window of this id.
  bool root = false;
  unsigned long window_id = 0;
  // --add-to-xscreensaver, --remove-from-xscreensaver: the user's XScreenSaver programs list
  // changed, and no show.
  enum class Programs { kKeep, kAdd, kRemove } xscreensaver = Programs::kKeep;

  bool exit = false;  // print out and err, then end with status; no window
  int status = 0;
  std::string out, err;
};

// Which program's command line: the Linux program also draws as an X screensaver (--root,
// --window-id); elsewhere (Windows) the show is in a window only, and those are unknown options.
enum class OptionSet { WithXSaver, WindowOnly };

Options parse_options(const std::vector<std::string>& args, OptionSet set = OptionSet::WithXSaver);

// An X window id as --window-id and XSCREENSAVER_WINDOW give it: decimal, or hexadecimal after
// 0x; 0 when the text is anything else, or beyond the 29 bits of an X id.
unsigned long window_id(const std::string& text);

// What --help prints.
std::string usage_text(OptionSet set = OptionSet::WithXSaver);

}  // namespace flagshow
