#include "tools/record/record.h"

#include <sys/stat.h>

#include <chrono>

#include "tools/output/pending_file.h"

namespace flagshow::record {

bool record(const RecordOptions& options, const VideoFormat& format, const Progress& progress,
            RecordResult* result, RecordFailure* failure) {
  const auto t0 = std::chrono::steady_clock::now();
  const auto length = video_length(options.script);
  if (!length) {
    *failure = {2, "with these keys the show never ends: give --until"};
    return false;
  }
  const long total = frames_before(*length, options.fps);

  std::string error;
  auto file = PendingFile::create(options.path, &error);
  if (!file) {
    *failure = {1, error};
    return false;
  }
  VideoWriter video;
  if (!video.open(file->temp_path(), format, options.fps, options.scale, &error)) {
    *failure = {1, options.path + ": " + error};
    return false;
  }
  if (progress) {
    progress(0, total);
    video.on_frame([&](long done) { progress(done, total); });
  }
  long frames = 0;
  try {
    frames = play(options.script, options.fps, *length, video);
  } catch (const VideoError& e) {
    *failure = {1, options.path + ": " + e.what()};
    return false;
  }
  if (frames != total) {
    *failure = {1, options.path + ": the show ended before its video"};
    return false;
  }
  if (!video.finish(&error)) {
    *failure = {1, options.path + ": " + error};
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
  result->length = nanoseconds(static_cast<long long>(frames) * 1'000'000'000 / options.fps);
  result->bytes = sized ? static_cast<std::uintmax_t>(st.st_size) : 0;
  result->encode_seconds = video.encode_seconds();
  result->render_seconds = wall - video.encode_seconds();
  result->encoder = video.encoder();
  return true;
}

}  // namespace flagshow::record
