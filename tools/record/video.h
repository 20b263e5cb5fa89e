// SPDX-License-Identifier: GPL-2.0-or-later
// Video files and animated pictures through FFmpeg's libraries: the show's frames, converted and
// encoded.
//
// The format follows the file's extension: .mp4 is H.264 in yuv420p, .webm VP9 in yuv420p and
// .mkv FFV1 in bgr0 (our own encoder, ffv1.h), lossless, so every decoded frame holds exactly
// the 8-bit colours the surface showed. The animated pictures are lossless too: .gif (each frame
// with its own exact palette of the 16 shown colours, on GIF's 10 ms grid), .webp (lossless
// WebP) and .apng (our own writer, apng.h: one palette of every colour shown, each frame the
// rectangle that changed).
//
// By default each distinct picture is encoded once, with the time stamp of the frame where it
// first shows and lasting until the next one: a player shows the same picture at every instant as
// a constant-rate video would, at a fraction of the cost. With `constant_rate` every frame is
// written (an encoder that codes each frame on its own writes a repeated picture's packet again).
//
// The writer writes through its own I/O context on a file descriptor it is given, so the file can
// be one without a name until it is complete.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/record/frames.h"

namespace flagshow::record {

// How the last picture's length reaches the file, where a packet's own length does not.
enum class LastLength {
  packet,      // the packet's length is kept (MP4's last sample, WebP's frame, once fixed up)
  repeat,      // none is kept per block (Matroska): the last picture is sent again at the last frame
  hundredths,  // the muxer's final_delay, in hundredths (GIF)
};

// What codes the pictures.
enum class Coder {
  libavcodec,  // the first of the format's encoders that opens, into libavformat's muxer
  ffv1,        // ours (ffv1.h), into libavformat's muxer
  apng,        // ours (apng.h), the whole file
};

struct VideoFormat {
  std::string extension;                // with its dot, lower case
  std::string muxer;                    // libavformat's name for the container
  std::string codec;                    // for messages
  std::vector<std::string> encoders{};  // libavcodec's encoders for it, best first
  std::string pixel_format;
  int ticks = 0;          // the format's time grid, ticks a second; 0: one tick a frame
  bool picture = false;   // an animated picture: loops, and has no constant-rate form
  long min_tick_run = 1;  // the shortest a frame may last, in ticks
  long max_tick_run = 0;  // the longest, in ticks; 0: no limit
  LastLength last = LastLength::packet;
  Coder coder = Coder::libavcodec;
  std::vector<std::pair<std::string, std::string>> muxer_options{};
  bool one_packet = false;           // the encoder gives the whole animation as one packet (WebP)
  std::uintmax_t picture_bytes = 0;  // about what one picture codes to at 640 x 480; 0: unknown
  int encoder_bytes_per_pixel = 0;   // the memory the encoder takes for itself, where it is large
};

const std::vector<VideoFormat>& video_formats();
// The format for a path's extension (any case); null when there is none.
const VideoFormat* format_for(const std::string& path);

// A failure while writing frames, thrown out of VideoWriter::frames.
struct VideoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// From now on FFmpeg's messages are kept rather than printed, and so is what an encoder's
// library writes to stderr itself while it starts (x264's word of a failed allocation): the
// writer's errors name the cause in one line of ours (out of memory, where they say so), and
// library_messages() gives their words, to follow it.
void hold_library_messages();
// The messages kept since the last call, whole lines; empty when there are none.
std::string library_messages();

struct VideoSettings {
  int fps = 60;
  int scale = 1;
  bool constant_rate = false;
};

class VideoWriter : public FrameSink {
 public:
  VideoWriter();
  ~VideoWriter() override;
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts a `format` video on `fd`, an empty file open for reading and writing that stays the
  // caller's. `name` is for messages. On failure returns false and sets *error to one line.
  bool open(int fd, const std::string& name, const VideoFormat& format, const VideoSettings& settings,
            std::string* error);
  void frames(const Surface& s, long count) override;
  // Encodes what is left and completes the file.
  bool finish(std::string* error);

  // Called with the number of frames done so far.
  void on_frame(std::function<void(long)> f) { on_frame_ = std::move(f); }
  // Seconds spent encoding and writing frames.
  double encode_seconds() const { return encode_s_; }
  // The encoder in use, once open; the pictures encoded (distinct ones, unless at a constant rate).
  const std::string& encoder() const { return encoder_; }
  long encoded() const { return encoded_; }

 private:
  struct Impl;
  void open_muxer(const std::string& name);
  void open_encoder();
  void open_ffv1();
  void add_stream();
  void write_header(int fd);
  void open_picture();
  void convert(const Surface& s);
  void send_pending(long end_frame, bool last);
  // `again`: the picture sent last, once more.
  void send_picture(std::int64_t pts, std::int64_t duration, bool again);
  void write_repeat(std::int64_t pts, std::int64_t duration);
  void write_packets();
  void encode_ffv1(std::int64_t pts);
  void encode_apng(std::int64_t duration);
  void take_packet();
  void write_packet();
  void complete();

  std::unique_ptr<Impl> impl_;
  std::function<void(long)> on_frame_;
  std::string encoder_;
  long encoded_ = 0;
  double encode_s_ = 0;
};

}  // namespace flagshow::record
