// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow-record OUTFILE: plays the show in virtual time and writes it as a video or an animated
// picture.
//
// Frame k shows the screen as it stood at k / fps seconds of show time; every pause lasts exactly
// its length. Keys are pressed at scripted show times. The video is written as a file without a
// name in its folder (tools/output/pending_file.h) and given its name only once it is complete,
// so a failure or an interruption leaves nothing behind.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/record/options.h"
#include "tools/record/record.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using flagshow::record::nanoseconds;
namespace rec = flagshow::record;

std::string seconds_text(double s, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f s", decimals, s);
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

// Flushes and closes a stream; false when anything written to it was lost.
bool close_stream(std::FILE* f) {
  const bool ok = std::fflush(f) == 0 && !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

// Ends with `status`, or 1 when what was written to stdout or stderr did not get there.
int finish(int status) {
  if (!close_stream(stdout)) {
    std::fprintf(stderr, "flagshow-record: cannot write to standard output: %s\n", std::strerror(errno));
    close_stream(stderr);
    return 1;
  }
  return close_stream(stderr) ? status : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away gets a failed write, reported and counted, not a death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  const rec::RecordCommand command =
      rec::parse_record_options(std::vector<std::string>(argv + 1, argv + argc));
  if (command.exit) {
    std::fputs(command.out.c_str(), stdout);
    std::fputs(command.err.c_str(), stderr);
    return finish(command.status);
  }
  const rec::RecordOptions& opt = command.options;
  const std::string& path = opt.path;

  const rec::VideoFormat* format = rec::format_for(path);
  if (!format) {
    std::fprintf(stderr,
                 "flagshow-record: %s: unknown video format (use .mp4, .webm, .mkv, .gif, .webp or .apng)\n",
                 path.c_str());
    return finish(2);
  }

  // Failures come back to us and are reported in one line; the libraries' own words on them are
  // kept (video.h) and follow it.
  rec::hold_library_messages();
  ProgressBar bar(opt.fps);
  rec::RecordResult result;
  rec::RecordFailure failure;
  const bool on_terminal = isatty(STDERR_FILENO) == 1;
  const bool ok = rec::record(
      opt, *format, [&bar](long done, long total) { bar.update(done, total); }, &result, &failure,
      [on_terminal](const std::string& line) {
        if (on_terminal) std::fprintf(stderr, "flagshow-record: %s\n", line.c_str());
      });
  bar.clear();
  if (!ok) {
    std::fprintf(stderr, "flagshow-record: %s\n", failure.message.c_str());
    std::fputs(failure.detail.c_str(), stderr);
    return finish(failure.status);
  }
  const double length = std::chrono::duration<double>(result.length).count();
  std::printf("flagshow-record: wrote %s (%s, %ld frames, %s) in %s: drawing %s, encoding %s\n", path.c_str(),
              seconds_text(length, 3).c_str(), result.frames, rec::size_text(result.bytes).c_str(),
              seconds_text(result.render_seconds + result.encode_seconds, 1).c_str(),
              seconds_text(result.render_seconds, 1).c_str(), seconds_text(result.encode_seconds, 1).c_str());
  return finish(0);
}
