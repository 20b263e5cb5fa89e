// SPDX-License-Identifier: GPL-2.0-or-later
// The lossless video's encoder: FFV1 version 3 (RFC 9043), RGB at 8 bits, every frame a key
// frame, cut into slices that are coded side by side on threads of their own.
//
// libavcodec has an FFV1 encoder, but it first sets aside (and clears) a packet of the worst case
// for the frame, 148 bytes a pixel and at most 2 GB, whatever the picture then codes to: at
// 5120 x 3840 that alone is 2 GB of memory. This one writes each slice into a buffer that grows
// with what it codes, so a frame costs its coded size and the slices' small state.
//
// The stream it writes: range coded with the default state transition table, the contexts of the
// three neighbours L - TL, TL - T and T - TR (11 x 11 x 11 levels, folded to 666), JPEG 2000's
// reversible colour transform (green, then blue and red less green; blue and red share their
// contexts), and a CRC on the configuration record and on every slice. Any FFV1 decoder reads it;
// libavcodec's gives back bgr0 pictures equal to the ones coded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/record/job_pool.h"

namespace flagshow::record {

class Ffv1Encoder {
 public:
  // Pictures of width x height pixels (each at least `columns` x `rows`), coded as a grid of
  // `columns` x `rows` slices on up to as many threads as the machine has cores.
  Ffv1Encoder(int width, int height, int columns = 4, int rows = 3);

  // The configuration record, the container's codec private data.
  const std::vector<std::uint8_t>& extradata() const { return extradata_; }

  // Codes one picture as a key frame into *packet (replacing what it held). The picture has
  // `stride` bytes a row and 4 a pixel: blue, green, red and one unused, in memory order. False
  // when a slice codes to 16 MB or more, more than its 24-bit length can say.
  bool encode(const std::uint8_t* bgr0, std::ptrdiff_t stride, std::vector<std::uint8_t>* packet);

 private:
  int width_, height_, columns_, rows_;
  std::vector<std::uint8_t> extradata_;
  std::vector<std::vector<std::uint8_t>> slices_;  // each slice's bytes, kept for the next frame
  JobPool pool_;
};

}  // namespace flagshow::record
