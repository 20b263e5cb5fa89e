// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/saver_command.h"

namespace flagshow::win {

namespace {

// A window handle in decimal, as Windows writes it; 0 for anything else or beyond 32 bits.
std::uintptr_t handle(const std::string& text) {
  // Ten digits are enough for 4294967295 and keep the sum below far from overflowing.
  if (text.empty() || text.size() > 10) return 0;
  unsigned long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  // Ten digits can still be too large: 4294967296 gives 0.
  return n <= 0xFFFFFFFFULL ? static_cast<std::uintptr_t>(n) : 0;
}

SaverCommand mistake(const std::string& why) {
  SaverCommand c;
  c.kind = SaverCommand::Kind::Mistake;
  c.error = why;
  return c;
}

}  // namespace

SaverCommand parse_saver_command(const std::vector<std::string>& args) {
  SaverCommand c;
  if (args.empty()) return c;
  const std::string& a = args[0];
  // Setting bit 0x20 turns a capital into its small letter: 'S' is 0x53 and becomes 0x73. An
  // argument without a leading '/' or '-' gives 0, which the switch refuses as unknown.
  const char letter = a.size() >= 2 && (a[0] == '/' || a[0] == '-') ? static_cast<char>(a[1] | 0x20) : 0;
  // The window: after a colon, or the next argument.
  std::string value;
  bool given = false;
  // "/p:" alone counts as given with an empty value, which handle() then turns into a mistake.
  if (a.size() > 2 && a[2] == ':') {
    value = a.substr(3);
    given = true;
  } else if (a.size() > 2) {
    return mistake("unknown option '" + a + "'");
  } else if (args.size() > 1) {
    value = args[1];
    given = true;
  }
  // The index of the first argument left over: 1 after "/p:123", 2 after "/p 123".
  const std::size_t extra = a.size() > 2 ? 1 : 2;
  if (args.size() > extra && given) return mistake("unexpected argument '" + args[extra] + "'");
  switch (letter) {
    case 's':
      if (given) return mistake("option '" + a.substr(0, 2) + "' takes no window");
      c.kind = SaverCommand::Kind::Show;
      return c;
    case 'p':
      c.kind = SaverCommand::Kind::Preview;
      if (!given) return mistake("option '" + a + "' needs the window to draw the preview in");
      break;
    case 'c':
      c.kind = SaverCommand::Kind::Settings;
      if (!given) return c;
      break;
    default:
      return mistake("unknown option '" + a + "'");
  }
  // Only 'p' and 'c' with a value get here. Since 0 stands for failure, "/p 0" is refused too.
  c.window = handle(value);
  if (c.window == 0) return mistake("invalid window '" + value + "': a window handle in decimal");
  return c;
}

}  // namespace flagshow::win
