// flagshow-record OUTFILE: plays the show in virtual time and writes it as a video.
//
// Frame k shows the screen as it stood at k / fps seconds of show time; every pause lasts exactly
// its length. Keys are pressed at scripted show times. The file is written under a temporary name
// in its folder and renamed at the end, so a failure or an interruption leaves nothing behind.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "show/version.h"
#include "tools/record/record.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using flagshow::record::nanoseconds;
namespace rec = flagshow::record;

constexpr const char* kUsage =
    "Usage: flagshow-record [OPTION]... OUTFILE\n"
    "Play the flag show in virtual time and write it as a video, faster than real time.\n"
    "The format follows OUTFILE's extension: .mp4 (H.264), .webm (VP9) or .mkv (FFV1,\n"
    "lossless).\n"
    "\n"
    "  --fps N       frames per second, 1 to 1000 (default 60)\n"
    "  --scale N     enlarge each frame N times, nearest neighbour, 1 to 8 (default 1)\n"
    "  --keys LIST   press a key at these times, in seconds of show time, comma-separated\n"
    "                (default 11.001,165.891: 1 s after the prompt, and during the last\n"
    "                caption of the first pass, so the show stops after India comes round\n"
    "                again and the video lasts 178.300 s)\n"
    "  --until T     end the video at T seconds of show time\n"
    "  -h, --help    show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Example: flagshow-record --keys 10.001,17 --scale 2 clip.webm\n"
    "  a 28.300 s clip at 1280 x 960: the show starts at the prompt, stops after Italy.\n";

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "flagshow-record: %s\nTry 'flagshow-record --help' for more information.\n",
               message.c_str());
  std::exit(2);
}

// Seconds written as digits with an optional fraction of up to nine digits, at most 10^6.
bool parse_seconds(std::string_view text, nanoseconds* out) {
  long long whole = 0, frac = 0;
  int frac_digits = 0;
  std::size_t i = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true) {
    whole = whole * 10 + (text[i] - '0');
    if (whole > 1'000'000) return false;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true) {
      if (++frac_digits > 9) return false;
      frac = frac * 10 + (text[i] - '0');
    }
  }
  if (!digits || i != text.size()) return false;
  for (int d = frac_digits; d < 9; ++d) frac *= 10;
  *out = nanoseconds(whole * 1'000'000'000 + frac);
  return true;
}

int parse_whole(const std::string& option, const std::string& text, int low, int high) {
  int v = 0;
  bool ok = !text.empty() && text.size() <= 5;
  for (char c : text) ok = ok && c >= '0' && c <= '9';
  if (ok) v = std::stoi(text);
  if (!ok || v < low || v > high)
    usage_error(option + ": '" + text + "' is not a whole number from " + std::to_string(low) + " to " +
                std::to_string(high));
  return v;
}

std::vector<nanoseconds> parse_keys(const std::string& text) {
  std::vector<nanoseconds> keys;
  if (text.empty()) return keys;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    nanoseconds t;
    if (!parse_seconds(item, &t)) usage_error("--keys: '" + item + "' is not a time in seconds");
    keys.push_back(t);
    if (comma == std::string::npos) return keys;
    start = comma + 1;
  }
}

std::string seconds_text(double s, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f s", decimals, s);
  return buf;
}

std::string size_text(std::uintmax_t bytes) {
  char buf[32];
  if (bytes < 1000)
    std::snprintf(buf, sizeof buf, "%ju bytes", bytes);
  else if (bytes < 1000 * 1000)
    std::snprintf(buf, sizeof buf, "%.1f kB", static_cast<double>(bytes) / 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return buf;
}

// A progress bar on stderr, drawn only when stderr is a terminal, at most ten times a second.
class ProgressBar {
 public:
  explicit ProgressBar(int fps) : fps_(fps), on_(isatty(STDERR_FILENO) == 1) {}

  void update(long done, long total) {
    if (!on_ || total <= 0) return;
    const auto now = Clock::now();
    if (drawn_ && done < total && now - last_ < std::chrono::milliseconds(100)) return;
    if (!drawn_) start_ = now;
    last_ = now;
    drawn_ = true;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(done * kWidth / total);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::string left = "";
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (done > 0 && elapsed > 0.5) {
      char buf[48];
      std::snprintf(buf, sizeof buf, ", about %.0f s left",
                    elapsed * static_cast<double>(total - done) / static_cast<double>(done));
      left = buf;
    }
    std::fprintf(stderr, "\r[%s] %3ld%%  %.1f of %.1f s%s\033[K", bar, done * 100 / total,
                 static_cast<double>(done) / fps_, static_cast<double>(total) / fps_, left.c_str());
    std::fflush(stderr);
  }

  void clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  int fps_;
  bool on_;
  bool drawn_ = false;
  Clock::time_point start_, last_;
};

}  // namespace

int main(int argc, char** argv) {
  rec::RecordOptions opt;
  std::string path;
  bool have_path = false, options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      if (have_path) usage_error("unexpected argument '" + arg + "'");
      path = arg;
      have_path = true;
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs(flagshow::version_text("flagshow-record").c_str(), stdout);
      return 0;
    }
    std::string name = arg, value;
    bool inline_value = false;
    if (const auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inline_value = true;
    }
    if (name != "--fps" && name != "--scale" && name != "--keys" && name != "--until")
      usage_error("unknown option '" + arg + "'");
    if (!inline_value) {
      if (i + 1 >= argc) usage_error("option '" + name + "' needs a value");
      value = argv[++i];
    }
    if (name == "--fps") {
      opt.fps = parse_whole(name, value, 1, 1000);
    } else if (name == "--scale") {
      opt.scale = parse_whole(name, value, 1, 8);
    } else if (name == "--keys") {
      opt.script.keys = parse_keys(value);
    } else {
      nanoseconds t;
      if (!parse_seconds(value, &t) || t <= nanoseconds(0))
        usage_error("--until: '" + value + "' is not a time in seconds above 0");
      opt.script.until = t;
    }
  }
  if (!have_path) usage_error("missing OUTFILE");
  opt.path = path;

  const rec::VideoFormat* format = rec::format_for(path);
  if (!format) {
    std::fprintf(stderr, "flagshow-record: %s: unknown video format (use .mp4, .webm or .mkv)\n",
                 path.c_str());
    return 2;
  }

  av_log_set_level(AV_LOG_QUIET);  // failures come back to us and are reported in one line
  ProgressBar bar(opt.fps);
  rec::RecordResult result;
  rec::RecordFailure failure;
  const bool ok = rec::record(
      opt, *format, [&bar](long done, long total) { bar.update(done, total); }, &result, &failure);
  bar.clear();
  if (!ok) {
    std::fprintf(stderr, "flagshow-record: %s\n", failure.message.c_str());
    return failure.status;
  }
  const double length = std::chrono::duration<double>(result.length).count();
  std::printf("flagshow-record: wrote %s (%s, %ld frames, %s) in %s: drawing %s, encoding %s\n", path.c_str(),
              seconds_text(length, 3).c_str(), result.frames, size_text(result.bytes).c_str(),
              seconds_text(result.render_seconds + result.encode_seconds, 1).c_str(),
              seconds_text(result.render_seconds, 1).c_str(), seconds_text(result.encode_seconds, 1).c_str());
  return 0;
}
