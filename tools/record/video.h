// Video files through FFmpeg's libraries: the show's frames, converted and encoded.
//
// The format follows the file's extension: .mp4 is H.264 in yuv420p, .webm VP9 in yuv420p and
// .mkv FFV1 in bgr0, lossless, so every decoded frame holds exactly the 8-bit colours the surface
// showed. A frame is converted only when its pixels or shown colours differ from the one before;
// unchanged frames reuse the converted picture, but every frame is still encoded, for a
// constant rate (with an encoder that codes every frame on its own, the repeated picture's packet
// is written again instead).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/record/frames.h"

namespace flagshow::record {

struct VideoFormat {
  std::string extension;              // with its dot, lower case
  std::string muxer;                  // libavformat's name for the container
  std::string codec;                  // for messages
  std::vector<std::string> encoders;  // libavcodec's encoders for it, best first
  std::string pixel_format;
};

const std::vector<VideoFormat>& video_formats();
// The format for a path's extension (any case); null when there is none.
const VideoFormat* format_for(const std::string& path);

// A failure while writing frames, thrown out of VideoWriter::frames.
struct VideoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class VideoWriter : public FrameSink {
 public:
  VideoWriter();
  ~VideoWriter() override;
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Opens `path` for a `format` video of frames scaled `scale` times at `fps`. On failure returns
  // false and sets *error to one line.
  bool open(const std::string& path, const VideoFormat& format, int fps, int scale, std::string* error);
  void frames(const Surface& s, long count) override;
  // Flushes the encoder and completes the file.
  bool finish(std::string* error);

  // Called with the number of frames encoded so far, after each one.
  void on_frame(std::function<void(long)> f) { on_frame_ = std::move(f); }
  // Seconds spent converting pictures, and encoding and writing frames.
  double convert_seconds() const { return convert_s_; }
  double encode_seconds() const { return encode_s_; }
  // The encoder in use, once open.
  const std::string& encoder() const { return encoder_; }

 private:
  struct Impl;
  void convert(const Surface& s);
  void encode_frame();
  void write_repeat();
  void write_packets(long keep_pts);
  void write_packet();

  std::unique_ptr<Impl> impl_;
  std::function<void(long)> on_frame_;
  std::string encoder_;
  double convert_s_ = 0, encode_s_ = 0;
};

}  // namespace flagshow::record
