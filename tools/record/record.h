// Recording the show: plays it in virtual time and writes its video, all or nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/record/frames.h"
#include "tools/record/video.h"

namespace flagshow::record {

struct RecordOptions {
  std::string path;
  int fps = 60;
  int scale = 1;
  Script script{default_keys(), std::nullopt};
};

struct RecordResult {
  long frames = 0;
  nanoseconds length{0};      // of the video: frames / fps
  std::uintmax_t bytes = 0;   // of the file
  double render_seconds = 0;  // playing the show and converting its pictures
  double encode_seconds = 0;  // encoding and writing
  std::string encoder;
};

struct RecordFailure {
  int status;  // 2 for what the command line asked, 1 for what went wrong on the way
  std::string message;
};

// Called now and then with the frames done and the frames in all.
using Progress = std::function<void(long done, long total)>;

// Writes the video of `options` at options.path as `format`. Returns false and sets *failure when
// it cannot; no file is then left at the path nor next to it.
bool record(const RecordOptions& options, const VideoFormat& format, const Progress& progress,
            RecordResult* result, RecordFailure* failure);

}  // namespace flagshow::record
