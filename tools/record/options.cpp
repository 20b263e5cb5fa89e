// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/record/options.h"

#include "show/version.h"

namespace flagshow::record {

namespace {

// Turns the argument list into a RecordCommand in one pass from left to right, touching no file or
// stream. The small parsers below check a value's text and return false on bad input, leaving it
// to parse_record_options to word the message. A mistake, help or version returns a new command at
// once, so settings gathered up to then are dropped. What an option doesn't set keeps its default
// from RecordOptions.
constexpr const char kHint[] = "Try 'flagshow-record --help' for more information.\n";

// `line` comes without program name or newline; both are added here, so callers pass only the bare
// reason.
RecordCommand refuse(const std::string& line) {
  RecordCommand c;
  c.exit = true;
  c.status = 2;
  c.err = "flagshow-record: " + line + "\n" + kHint;
  return c;
}

// The latest time --keys and --until take, in seconds.
constexpr long long kLatest = 1'000'000;

// Seconds written as digits with an optional fraction of up to nine digits, at most kLatest.
bool parse_seconds(const std::string& text, nanoseconds* out) {
  // Kept as two integers rather than a double, so that decimal times such as 165.891 become exact
  // nanoseconds.
  long long whole = 0, frac = 0;
  int frac_digits = 0;
  std::size_t i = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true) {
    whole = whole * 10 + (text[i] - '0');
    // Checked after each digit, so `whole` stays small enough that the next multiplication cannot
    // overflow, however long the text is.
    if (whole > kLatest) return false;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true) {
      if (++frac_digits > 9) return false;
      frac = frac * 10 + (text[i] - '0');
    }
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "" do not.
  // Anything left over, such as a sign, a space or a second point, fails too.
  if (!digits || i != text.size()) return false;
  // Pads the fraction to nanoseconds: ".891" gives 891 with three digits, and six more rounds make
  // it 891000000.
  for (int d = frac_digits; d < 9; ++d) frac *= 10;
  if (whole == kLatest && frac > 0) return false;
  *out = nanoseconds(whole * 1'000'000'000 + frac);
  return true;
}

// A whole number from low to high; false for anything else.
bool parse_whole(const std::string& text, int low, int high, int* out) {
  // Five digits at most keep `v` at or below 99999, so it cannot overflow an int. Leading zeros
  // count towards the five.
  if (text.empty() || text.size() > 5) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  *out = v;
  return true;
}

// Comma-separated seconds; on a bad item returns false and sets *bad to it.
bool parse_keys(const std::string& text, std::vector<nanoseconds>* keys, std::string* bad) {
  // A list replaces the default keys, or those of an earlier --keys, instead of adding to them.
  keys->clear();
  // An empty list is valid and means no key presses: `--keys=` gets here.
  if (text.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // A doubled or trailing comma yields an empty item, which parse_seconds refuses: "1," fails on
    // its second item.
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    nanoseconds t;
    if (!parse_seconds(item, &t)) {
      *bad = item;
      return false;
    }
    keys->push_back(t);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

}  // namespace

// The limits and defaults in this text are typed by hand; keep them in step with RecordOptions,
// kLatest and the ranges in parse_record_options.
std::string record_usage_text() {
  return "Usage: flagshow-record [OPTION]... OUTFILE\n"
         "Play the flag show in virtual time and write it as a video or an animated picture,\n"
         "faster than real time. The format follows OUTFILE's extension: .mp4 (H.264),\n"
         ".webm (VP9), .mkv (FFV1, lossless), or the lossless animated pictures .gif, .webp\n"
         "and .apng.\n"
         "\n"
         "  --fps N          frames per second, 1 to 1000 (default 60)\n"
         "  --scale N        enlarge each frame N times, nearest neighbour, 1 to 8 (default 1)\n"
         "  --keys LIST      press a key at these times, in seconds of show time,\n"
         "                   comma-separated (default 11.001,165.891: 1 s after the prompt, and\n"
         "                   during the last caption of the first pass, so the show stops after\n"
         "                   India comes round again and the video lasts 178.300 s);\n"
         "                   each from 0 to 1000000\n"
         "  --until T        end the video at T seconds of show time, above 0, at most\n"
         "                   1000000\n"
         "  --constant-rate  write every frame, even one that repeats the picture before it\n"
         "                   (by default a picture is written once and lasts until it changes;\n"
         "                   .mp4, .webm and .mkv only)\n"
         "  -h, --help       show this help and exit\n"
         "      --version    show the version and exit\n"
         "\n"
         "Example: flagshow-record --keys 10.001,17 --scale 2 clip.webm\n"
         "  a 28.300 s clip at 1280 x 960: the show starts at the prompt, stops after Italy.\n";
}

RecordCommand parse_record_options(const std::vector<std::string>& args) {
  RecordCommand c;
  RecordOptions& o = c.options;
  bool have_path = false, options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      if (have_path) return refuse("unexpected argument '" + arg + "'");
      o.path = arg;
      have_path = true;
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      RecordCommand help;
      help.exit = true;
      help.out = record_usage_text();
      return help;
    }
    if (arg == "--version") {
      RecordCommand version;
      version.exit = true;
      version.out = version_text("flagshow-record");
      return version;
    }
    std::string name = arg, value;
    bool inline_value = false;
    // Splits at the first '=' only, so a later one stays in the value.
    if (const auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inline_value = true;
    }
    if (name == "--constant-rate") {
      if (inline_value) return refuse("option '--constant-rate' takes no value");
      o.constant_rate = true;
      continue;
    }
    // The bare forms have returned above, so only `--help=...` and `--version=...` reach this
    // line.
    if (name == "--help" || name == "--version") return refuse("option '" + name + "' takes no value");
    // Names are checked before a value is fetched, so an unknown option is reported as such and
    // the last branch below can only be --until.
    if (name != "--fps" && name != "--scale" && name != "--keys" && name != "--until")
      return refuse("unknown option '" + arg + "'");
    if (!inline_value) {
      if (i + 1 >= args.size()) return refuse("option '" + name + "' needs a value");
      // The next argument is taken whatever it looks like: `--fps --scale` complains that
      // '--scale' is not a number.
      value = args[++i];
    }
    if (name == "--fps" || name == "--scale") {
      const int high = name == "--fps" ? 1000 : 8;
      int* target = name == "--fps" ? &o.fps : &o.scale;
      if (!parse_whole(value, 1, high, target))
        return refuse(name + ": '" + value + "' is not a whole number from 1 to " + std::to_string(high));
    } else if (name == "--keys") {
      std::string bad;
      if (!parse_keys(value, &o.script.keys, &bad))
        return refuse("--keys: '" + bad + "' is not a time in seconds from 0 to " + std::to_string(kLatest));
    } else {
      nanoseconds t;
      if (!parse_seconds(value, &t) || t <= nanoseconds(0))
        return refuse("--until: '" + value + "' is not a time in seconds above 0, at most " +
                      std::to_string(kLatest));
      o.script.until = t;
    }
  }
  // Tested only after the loop, so help, version or an earlier mistake takes precedence over a
  // missing name.
  if (!have_path) return refuse("missing OUTFILE");
  return c;
}

}  // namespace flagshow::record
