// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/record/record.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdio>

#include "tools/output/pending_file.h"

namespace flagshow::record {

namespace {

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string size_text(std::uintmax_t bytes) {
  char buf[32];
  const double b = static_cast<double>(bytes);
  if (bytes < 1000)
    std::snprintf(buf, sizeof buf, "%ju bytes", bytes);
  else if (bytes < 1000 * 1000)
    std::snprintf(buf, sizeof buf, "%.1f kB", b / 1e3);
  else if (bytes < 1000ull * 1000 * 1000)
    std::snprintf(buf, sizeof buf, "%.1f MB", b / 1e6);
  else if (bytes < 1000ull * 1000 * 1000 * 1000)
    std::snprintf(buf, sizeof buf, "%.1f GB", b / 1e9);
  else
    std::snprintf(buf, sizeof buf, "%.1f TB", b / 1e12);
  return buf;
}

std::uintmax_t size_estimate(const VideoPlan& plan, const RecordOptions& options, const VideoFormat& format,
                             std::uintmax_t* at_least) {
  // A video sends a still's picture again for seeking; an animated picture does not.
  const long resent = format.picture || options.constant_rate ? 0 : plan.resends;
  const auto packets =
      static_cast<std::uintmax_t>(options.constant_rate ? plan.frames : plan.pictures + resent);
  // Every packet costs its container a few bytes and its codec a few more, whatever it shows.
  *at_least = packets * 16;
  if (!format.picture_bytes) return 0;
  // FFV1 codes every frame on its own: about 62 kB for one of the show's pictures at 640 x 480.
  // A larger scale adds far less than its area, since the flat areas cost next to nothing: a fit
  // of the sizes measured at scales 1, 2, 4 and 8 (1, 1.45, 2.52 and 6.35 times).
  const auto s = static_cast<std::uintmax_t>(options.scale);
  const std::uintmax_t per_frame = format.picture_bytes * (655 + 293 * s + 52 * s * s) / 1000;
  // A still sent again is a flag or a card, about three fifths of the average picture (37 kB
  // against 62 kB in the default video).
  const std::uintmax_t bytes = (packets - static_cast<std::uintmax_t>(resent) * 2 / 5) * per_frame;
  *at_least = std::max(*at_least, bytes / 4);
  return bytes;
}

bool record(const RecordOptions& options, const VideoFormat& format, const Progress& progress,
            RecordResult* result, RecordFailure* failure, const Announce& announce) {
  const auto t0 = std::chrono::steady_clock::now();
  if (options.constant_rate && format.picture) {
    *failure = {2, "--constant-rate is for videos (.mp4, .webm, .mkv), not " + format.codec + " pictures"};
    return false;
  }
  const VideoPlan plan = plan_video(options.script, options.fps);
  if (!plan.length) {
    *failure = {2, "with these keys the show never ends: give --until"};
    return false;
  }
  const long total = plan.frames;

  std::uintmax_t at_least = 0;
  const std::uintmax_t estimate = size_estimate(plan, options, format, &at_least);
  char line[160];
  std::snprintf(line, sizeof line, "%.3f s, %ld frames at %d fps",
                static_cast<double>(plan.length->count()) / 1e9, total, options.fps);
  std::string what = line;
  if (estimate) what += ", about " + size_text(estimate);
  // An encoder whose own buffers grow with the picture (libvpx's, 48 bytes a pixel) says so
  // where that is more than the rest of the recorder takes.
  const auto pixels = static_cast<std::uintmax_t>(kWidth) * kHeight * options.scale * options.scale;
  if (const std::uintmax_t memory = pixels * format.encoder_bytes_per_pixel; memory >= 200'000'000)
    what += "; the " + format.codec + " encoder alone takes about " + size_text(memory) + " of memory";
  // A file system that counts no blocks at all (/proc, /sys) says nothing of its free space: the
  // file itself will tell what is wrong.
  struct statvfs fs {};
  if (statvfs(folder_of(options.path).c_str(), &fs) == 0 && fs.f_blocks > 0) {
    const std::uintmax_t free = static_cast<std::uintmax_t>(fs.f_bavail) * fs.f_frsize;
    if (at_least > free) {
      *failure = {1, options.path + ": " + what + ", but its folder has " + size_text(free) + " free"};
      return false;
    }
  }
  if (announce) announce("writing " + options.path + ": " + what);

  std::string error;
  auto file = PendingFile::create(options.path, &error);
  if (!file) {
    *failure = {1, error};
    return false;
  }
  VideoWriter video;
  if (!video.open(file->fd(), options.path, format, {options.fps, options.scale, options.constant_rate},
                  &error)) {
    *failure = {1, options.path + ": " + error, library_messages()};
    return false;
  }
  if (progress) {
    progress(0, total);
    video.on_frame([&](long done) { progress(done, total); });
  }
  long frames = 0;
  try {
    frames = play(options.script, options.fps, *plan.length, video);
  } catch (const VideoError& e) {
    *failure = {1, options.path + ": " + e.what(), library_messages()};
    return false;
  }
  if (frames != total) {
    *failure = {1, options.path + ": the show ended before its video"};
    return false;
  }
  if (!video.finish(&error)) {
    *failure = {1, options.path + ": " + error, library_messages()};
    return false;
  }
  struct stat st {};
  const bool sized = fstat(file->fd(), &st) == 0;
  if (!file->commit(&error)) {
    *failure = {1, error};
    return false;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  result->frames = frames;
  result->pictures = video.encoded();
  result->length = nanoseconds(static_cast<long long>(frames) * 1'000'000'000 / options.fps);
  result->bytes = sized ? static_cast<std::uintmax_t>(st.st_size) : 0;
  result->encode_seconds = video.encode_seconds();
  result->render_seconds = wall - video.encode_seconds();
  result->encoder = video.encoder();
  return true;
}

}  // namespace flagshow::record
