// SPDX-License-Identifier: GPL-2.0-or-later
#include "show/options.h"

#include <algorithm>
#include <climits>

#include "show/version.h"

namespace flagshow {

namespace {

// Turns the argument list into an Options value and supplies the help text. Parsing runs once from
// left to right, and a mistake or a request for help or the version returns at once with a fresh
// Options whose exit flag is set, so settings read before it are dropped. The two number readers
// return 0 for text they reject, which works because 0 is never a valid scale or window id here.
// The option set decides whether the screensaver options are recognised, and the help text follows
// the same choice.
constexpr const char kHint[] = "Try 'flagshow --help' for more information.\n";

// Builds the result for a mistake: the message and the hint go to err while out stays empty, and
// callers return it directly, which ends the parse.
Options refuse(const std::string& line) {
  Options o;
  o.exit = true;
  o.status = 2;
  o.err = "flagshow: " + line + "\n" + kHint;
  return o;
}

// A whole number from 1 up, saturating at INT_MAX (the window clamps it to the screen anyway);
// 0 when the text is anything else.
int whole_number(const std::string& s) {
  if (s.empty()) return 0;
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
    // Capping at every digit keeps the product within long long however long the text is: the
    // largest step is 2147483647 * 10 + 9. The loop still reads to the end, so a stray letter
    // after a huge number is refused.
    n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
  }
  return static_cast<int>(n);
}

}  // namespace

unsigned long window_id(const std::string& text) {
  // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and fails at the x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // Ten digits in either base fit in 64 bits, so n cannot wrap before the range check at the end.
  // Leading zeros count towards the ten.
  if (digits.empty() || digits.size() > 10) return 0;
  unsigned long long n = 0;
  for (char c : digits) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (v < 0) return 0;
    n = n * (hex ? 16 : 10) + static_cast<unsigned>(v);
  }
  // The largest id accepted is 0x1fffffff. For example, 0x1e00004 gives 31457284, while 0x20000000
  // gives 0.
  return n < (1ULL << 29) ? static_cast<unsigned long>(n) : 0;
}

std::string usage_text(OptionSet set) {
  const bool x_saver = set == OptionSet::WithXSaver;
  // The explicit std::string makes each + below a string concatenation; bare literals cannot be
  // added to one another.
  return std::string(
             "Usage: flagshow [OPTION]...\n"
             "Play the national-flag slideshow in a window.\n"
             "\n"
             "  --fullscreen      start fullscreen\n"
             "  --window          start in a window (the default)\n"
             "  --scale N         start at N times 640 x 480 (a whole number from 1 up;\n"
             "                    at most what fits the screen)\n"
             "  --integer-scale   scale the picture by whole multiples only, with black bars\n") +
         (x_saver ? "  --root            as a screensaver: draw on the root window\n"
                    "  --window-id ID    as a screensaver: draw into the X window ID (also taken\n"
                    "                    from XSCREENSAVER_WINDOW); no keys, the flags go round\n"
                    "                    until the window goes or the program is stopped\n"
                    "  --add-to-xscreensaver\n"
                    "                    add the show to XScreenSaver's programs (in\n"
                    "                    ~/.xscreensaver, made from the daemon's defaults when\n"
                    "                    there is none), then exit\n"
                    "  --remove-from-xscreensaver\n"
                    "                    take it out of them again, then exit\n"
                  : "") +
         "  -h, --help        show this help and exit\n"
         "      --version     show the version and exit\n"
         "\n"
         "Keys: any key starts the show at its first card; any key during the flags\n"
         "stops it after the current flag. F11 or Alt+Enter switches fullscreen on and off.\n"
         "Closing the window ends the program at once, as Ctrl+C does in the " +
         (x_saver ? "terminal" : "console") +
         ";\n"
         "in the window, Ctrl+C is a key for the show like any other.\n";
}

Options parse_options(const std::vector<std::string>& args, OptionSet set) {
  const bool x_saver = set == OptionSet::WithXSaver;
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // No operands are accepted, so "--" is valid only as the last argument.
      if (i + 1 < args.size()) return refuse("unexpected argument '" + args[i + 1] + "'");
      break;
    }
    if (a == "--help" || a == "-h") {
      Options help;
      help.exit = true;
      help.out = usage_text(set);
      return help;
    }
    if (a == "--version") {
      Options version;
      version.exit = true;
      version.out = version_text("flagshow");
      return version;
    }
    if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--window") {
      // Clears an earlier --fullscreen, so the later of the two options wins.
      o.fullscreen = false;
    } else if (a == "--integer-scale") {
      o.integer_scale = true;
    } else if (x_saver && a == "--root") {
      o.root = true;
    } else if (x_saver && a == "--add-to-xscreensaver") {
      o.xscreensaver = Options::Programs::kAdd;
    } else if (x_saver && a == "--remove-from-xscreensaver") {
      o.xscreensaver = Options::Programs::kRemove;
    } else if (x_saver && (a == "--window-id" || a.rfind("--window-id=", 0) == 0)) {
      std::string value;
      if (a == "--window-id") {
        if (i + 1 == args.size()) return refuse("option '--window-id' needs a value");
        // The next argument is taken whatever it looks like: "--window-id --help" is refused as an
        // invalid id and shows no help.
        value = args[++i];
      } else {
        // 12 is the length of "--window-id=". Nothing after the equals sign leaves an empty value,
        // refused below.
        value = a.substr(12);
      }
      o.window_id = window_id(value);
      if (o.window_id == 0) return refuse("invalid window id '" + value + "': a number such as 0x1e00004");
    } else if (a == "--scale" || a.rfind("--scale=", 0) == 0) {
      std::string value;
      if (a == "--scale") {
        if (i + 1 == args.size()) return refuse("option '--scale' needs a value");
        value = args[++i];
      } else {
        value = a.substr(8);
      }
      o.scale = whole_number(value);
      // 0 must not get through, since in Options it means the largest multiple that fits.
      if (o.scale == 0) return refuse("invalid scale '" + value + "': a whole number from 1 up");
    } else if (a.size() > 1 && a[0] == '-') {
      // These names serve only the error message: "--window=1" is told that the option takes no
      // value, not that it is unknown. A new option without a value belongs here too. In a
      // window-only program the screensaver names are skipped, so "--root=1" is reported as
      // unknown there.
      const std::string known[] = {
          "--fullscreen", "--window",  "--integer-scale",       "--root",
          "--help",       "--version", "--add-to-xscreensaver", "--remove-from-xscreensaver"};
      for (const std::string& k : known)
        if ((x_saver || (k != "--root" && k.find("xscreensaver") == std::string::npos)) &&
            a.find('=') != std::string::npos && a.substr(0, a.find('=')) == k)
          return refuse("option '" + k + "' takes no value");
      return refuse("unknown option '" + a + "'");
    } else {
      // A lone "-" and an empty argument also end here.
      return refuse("unexpected argument '" + a + "'");
    }
  }
  return o;
}

}  // namespace flagshow
