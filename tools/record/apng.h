// SPDX-License-Identifier: GPL-2.0-or-later
// The animated PNG writer: pictures of up to 255 colours in all, each coded as the rectangle
// that changed since the picture before, with one palette for the whole file.
//
// PNG's palette is the file's, not a picture's: each new colour takes the next entry, and the
// palette chunk, kept at 256 entries from the start, is written again at the end with them, as
// is the frame count in the animation chunk. Entry 0 is transparent: in a frame's rectangle the
// pixels that stay as they were are that entry, and the frame is drawn over the picture before
// (blending, no disposal), so what shows at every instant is exactly the picture given while the
// unchanged parts deflate to next to nothing (as GIF's transparent pixels do). Rows are deflated
// with zlib, unfiltered (smaller than any filter on these flat colours, and faster).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace flagshow::record {

class ApngWriter {
 public:
  // Pictures of `width` x `height` colour numbers, shown at `scale` times that in each direction,
  // written at the start of `fd` (which stays the caller's).
  ApngWriter(int fd, int width, int height, int scale);

  // The file's header. False with *error set when it cannot be written.
  bool start(std::string* error);
  // The next picture: colour numbers, whose 8-bit RGB `colours` gives (0xRRGGBB), shown for
  // `num` / `den` seconds. False with *error set when it cannot be written, or when the pictures
  // have more than 255 colours in all.
  bool add(const std::uint8_t* pixels, const std::array<std::uint32_t, 16>& colours, int num, int den,
           std::string* error);
  // The last picture shows `num` / `den` seconds longer, `den` as it was given (the picture
  // after it was too short to show). False with *error set on a failed write, or when its
  // length would no longer fit APNG's 16 bits.
  bool lengthen(int num, std::string* error);
  // The end of the file, its palette and frame count. False with *error set on a failed write.
  bool finish(std::string* error);

 private:
  bool chunk(const char* type, const std::vector<std::uint8_t>& data, std::string* error);
  bool put(const void* data, std::size_t size, std::int64_t at, std::string* error);

  int fd_, width_, height_, scale_;
  std::int64_t end_ = 0;                 // where the next chunk goes
  std::int64_t actl_ = 0, plte_ = 0;     // where those two chunks start, to write them again
  std::int64_t fctl_ = 0;                // where the last frame's control chunk starts
  std::vector<std::uint8_t> fctl_data_;  // and what it holds, to lengthen its delay
  std::uint32_t sequence_ = 0, frames_ = 0;
  std::vector<std::uint32_t> palette_;  // 0xRRGGBB by entry, entry 0 the transparent one
  std::vector<std::uint8_t> last_;      // the last picture as palette entries, or empty
  std::vector<std::uint8_t> rows_;      // the rectangle's rows, each after its filter byte
  std::vector<std::uint8_t> packed_;    // deflated
};

}  // namespace flagshow::record
