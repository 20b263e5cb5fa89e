// SPDX-License-Identifier: GPL-2.0-or-later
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
  bool constant_rate = false;
  Script script{default_keys(), std::nullopt};
};

struct RecordResult {
  long frames = 0;
  long pictures = 0;          // encoded: the distinct ones, or every frame at a constant rate
  nanoseconds length{0};      // of the video: frames / fps
  std::uintmax_t bytes = 0;   // of the file
  double render_seconds = 0;  // playing the show and converting its pictures
  double encode_seconds = 0;  // encoding and writing
  std::string encoder;
};

struct RecordFailure {
  int status;  // 2 for what the command line asked, 1 for what went wrong on the way
  std::string message;
  std::string detail = "";  // what the libraries said of it, whole lines, to follow the message
};

// Called now and then with the frames done and the frames in all.
using Progress = std::function<void(long done, long total)>;
// Called once before writing, with one line saying what is coming: its length and frames and,
// where it can be told beforehand, about how large it will be.
using Announce = std::function<void(const std::string& line)>;

// About how many bytes a video of `plan` in `format` takes; 0 when that cannot be told
// beforehand. `at_least` is a bound below which no such video can be.
std::uintmax_t size_estimate(const VideoPlan& plan, const RecordOptions& options, const VideoFormat& format,
                             std::uintmax_t* at_least);

// Writes the video of `options` at options.path as `format`. Returns false and sets *failure when
// it cannot; no file is then left at the path nor next to it. A video that plainly cannot fit in
// the free space of its folder is refused before anything is written.
bool record(const RecordOptions& options, const VideoFormat& format, const Progress& progress,
            RecordResult* result, RecordFailure* failure, const Announce& announce = nullptr);

// "1.2 MB", "532 bytes": sizes as the tool prints them.
std::string size_text(std::uintmax_t bytes);

}  // namespace flagshow::record
