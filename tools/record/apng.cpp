// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/record/apng.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace flagshow::record {

namespace {

// Most significant byte first, the order PNG uses for its integers: 0x01020304 goes out as 01 02
// 03 04.
void be32(std::vector<std::uint8_t>* out, std::uint32_t v) {
  for (int sh = 24; sh >= 0; sh -= 8) out->push_back(static_cast<std::uint8_t>(v >> sh));
}

void be16(std::vector<std::uint8_t>* out, int v) {
  out->push_back(static_cast<std::uint8_t>(v >> 8));
  out->push_back(static_cast<std::uint8_t>(v));
}

// The animation control chunk's data: frames, then plays (0: for ever).
std::vector<std::uint8_t> actl_data(std::uint32_t frames) {
  std::vector<std::uint8_t> d;
  // start() passes 0 and finish() the real count; both give 8 bytes, so the second writing covers
  // the first exactly.
  be32(&d, frames);
  be32(&d, 0);
  return d;
}

std::vector<std::uint8_t> plte_data(const std::vector<std::uint32_t>& palette) {
  // The size is 768 bytes however few colours are known, so finish() can write over the chunk
  // start() wrote without touching what follows it. Entries not yet taken are black. The palette
  // must not exceed 256 entries, which add() sees to.
  std::vector<std::uint8_t> d(256 * 3, 0);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    d[i * 3] = static_cast<std::uint8_t>(palette[i] >> 16);
    d[i * 3 + 1] = static_cast<std::uint8_t>(palette[i] >> 8);
    d[i * 3 + 2] = static_cast<std::uint8_t>(palette[i]);
  }
  return d;
}

// The palette's first entry: transparent, where a frame leaves the picture before as it was.
constexpr std::uint8_t kClear = 0;

// Repeats each of the `count` entries n times: 5 7 with n = 3 becomes 5 5 5 7 7 7. `out` needs
// room for count * n bytes.
void widen(const std::uint8_t* in, int count, int n, std::uint8_t* out) {
  for (int x = 0; x < count; ++x) std::fill_n(out + x * n, n, in[x]);
}

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The smallest rectangle holding every pixel that differs; one pixel when none does.
Rect changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width, int height) {
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* p = a.data() + static_cast<std::ptrdiff_t>(y) * width;
    const std::uint8_t* q = b.data() + static_cast<std::ptrdiff_t>(y) * width;
    // Skipping equal rows is also what lets the two scans below go without a bounds check: a row
    // that gets there has a differing pixel to stop them.
    if (std::memcmp(p, q, width) == 0) continue;
    int l = 0, r = width - 1;
    while (p[l] == q[l]) ++l;
    while (p[r] == q[r]) --r;
    x0 = std::min(x0, l);
    x1 = std::max(x1, r);
    y0 = std::min(y0, y);
    y1 = y;
  }
  // An APNG frame cannot be empty, so equal pictures still give one pixel, which add() codes as
  // the transparent entry.
  if (x1 < 0) return {0, 0, 1, 1};
  // Both ends are inclusive, hence the + 1: differences in columns 3 to 7 of rows 2 to 5 give {3,
  // 2, 5, 4}.
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace

ApngWriter::ApngWriter(int fd, int width, int height, int scale)
    : fd_(fd), width_(width), height_(height), scale_(scale), palette_{0} {}

bool ApngWriter::put(const void* data, std::size_t size, std::int64_t at, std::string* error) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t done = 0; done < size;) {
    // Writes at an absolute offset, so chunks already written can be replaced; the descriptor must
    // allow seeking. A short write goes round again for the remainder.
    const ssize_t n = pwrite(fd_, p + done, size - done, at + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("cannot write: ") + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes a chunk at the end: length, type, data, and the CRC of type and data.
bool ApngWriter::chunk(const char* type, const std::vector<std::uint8_t>& data, std::string* error) {
  std::vector<std::uint8_t> head;
  be32(&head, static_cast<std::uint32_t>(data.size()));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // zlib takes a null buffer (an empty vector's) as a call for the CRC's starting value.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  std::vector<std::uint8_t> tail;
  be32(&tail, static_cast<std::uint32_t>(crc));
  // The length and type take 8 bytes, so the data starts at end_ + 8 and the CRC follows it.
  if (!put(head.data(), head.size(), end_, error) || !put(data.data(), data.size(), end_ + 8, error) ||
      !put(tail.data(), 4, end_ + 8 + static_cast<std::int64_t>(data.size()), error))
    return false;
  // Moves on only when all three parts are written. The 12 is length, type and CRC: IHDR's 13
  // bytes of data take 25 in the file.
  end_ += 12 + static_cast<std::int64_t>(data.size());
  return true;
}

bool ApngWriter::start(std::string* error) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!put(signature, 8, 0, error)) return false;
  end_ = 8;
  std::vector<std::uint8_t> ihdr;
  be32(&ihdr, static_cast<std::uint32_t>(width_ * scale_));
  be32(&ihdr, static_cast<std::uint32_t>(height_ * scale_));
  ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});  // 8 bits, a palette, deflate, no filter choice, no interlace
  if (!chunk("IHDR", ihdr, error)) return false;
  // Noted before chunk() moves end_ past it; finish() returns here, and to plte_.
  actl_ = end_;
  if (!chunk("acTL", actl_data(0), error)) return false;
  plte_ = end_;
  if (!chunk("PLTE", plte_data(palette_), error)) return false;
  return chunk("tRNS", {0}, error);  // entry 0 transparent, the others opaque
}

bool ApngWriter::add(const std::uint8_t* pixels, const std::array<std::uint32_t, 16>& colours, int num,
                     int den, std::string* error) {
  // Each colour number's palette entry, new colours taking the next.
  std::array<std::uint8_t, 16> entry{};
  for (int c = 0; c < 16; ++c) {
    // The search skips entry 0, whose value equals black: a black pixel needs an opaque entry of
    // its own. All 16 colours are entered, whether or not a pixel uses them.
    auto it = std::find(palette_.begin() + 1, palette_.end(), colours[c]);
    if (it == palette_.end()) {
      if (palette_.size() == 256) {
        *error = "the show has more than 255 colours, more than one APNG palette holds";
        return false;
      }
      palette_.push_back(colours[c]);
      // push_back may have moved the storage, so the iterator is taken afresh.
      it = palette_.end() - 1;
    }
    entry[c] = static_cast<std::uint8_t>(it - palette_.begin());
  }
  std::vector<std::uint8_t> now(static_cast<std::size_t>(width_) * height_);
  // Pictures are compared as palette entries, not colour numbers, so a palette change alone marks
  // its pixels as changed, and two numbers of one colour count as equal.
  for (std::size_t i = 0; i < now.size(); ++i) now[i] = entry[pixels[i] & 15];
  const bool first = last_.empty();
  const Rect r = first ? Rect{0, 0, width_, height_} : changed(last_, now, width_, height_);

  // The rectangle at the shown scale, each row after its filter byte (0: none); a pixel that
  // stays as it was is the transparent entry, so that the rectangle's unchanged parts deflate
  // to next to nothing.
  const int n = scale_, w = r.w * n;
  // A 5 x 4 rectangle at scale 2 has rows of 10 pixels and a filter byte, 8 of them: 88 bytes.
  rows_.resize(static_cast<std::size_t>(w + 1) * r.h * n);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(r.w));
  std::uint8_t* out = rows_.data();
  for (int y = r.y; y < r.y + r.h; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * width_ + r.x;
    for (int x = 0; x < r.w; ++x) line[x] = !first && last_[at + x] == now[at + x] ? kClear : now[at + x];
    std::uint8_t* row = out;
    *out++ = 0;
    widen(line.data(), r.w, n, out);
    out += w;
    // The finished row, filter byte included, is copied for the other n - 1 rows of the scale.
    for (int k = 1; k < n; ++k, out += w + 1) std::memcpy(out, row, static_cast<std::size_t>(w) + 1);
  }
  last_ = std::move(now);
  uLongf packed = compressBound(static_cast<uLong>(rows_.size()));
  // Four bytes stay free in front for fdAT's sequence number, so the deflated data need not be
  // moved.
  packed_.resize(4 + packed);
  if (compress2(packed_.data() + 4, &packed, rows_.data(), static_cast<uLong>(rows_.size()), 6) != Z_OK) {
    *error = "out of memory";
    return false;
  }
  packed_.resize(4 + packed);

  std::vector<std::uint8_t> fctl;
  // fcTL and fdAT chunks share one counter, and IDAT carries no number: the first picture uses 0,
  // the second 1 and 2, the third 3 and 4.
  be32(&fctl, sequence_++);
  be32(&fctl, static_cast<std::uint32_t>(w));
  be32(&fctl, static_cast<std::uint32_t>(r.h * n));
  be32(&fctl, static_cast<std::uint32_t>(r.x * n));
  be32(&fctl, static_cast<std::uint32_t>(r.y * n));
  be16(&fctl, num);
  be16(&fctl, den);
  fctl.insert(fctl.end(), {0, 1});  // no disposal; the rectangle over the picture before
  fctl_ = end_;
  fctl_data_ = fctl;
  if (!chunk("fcTL", fctl, error)) return false;
  ++frames_;
  if (frames_ == 1)
    return chunk("IDAT", std::vector<std::uint8_t>(packed_.begin() + 4, packed_.end()), error);
  const std::uint32_t seq = sequence_++;
  for (int i = 0; i < 4; ++i) packed_[i] = static_cast<std::uint8_t>(seq >> (24 - 8 * i));
  return chunk("fdAT", packed_, error);
}

bool ApngWriter::lengthen(int num, std::string* error) {
  // Before the first picture there is no delay to extend, and the call succeeds without writing.
  if (fctl_data_.empty()) return true;
  // The delay's numerator follows five 32-bit fields, so it sits at bytes 20 and 21, high byte
  // first.
  const int now = fctl_data_[20] << 8 | fctl_data_[21];
  if (now + num > 0xffff) {
    *error = "a picture lasts longer than one APNG frame can say";
    return false;
  }
  fctl_data_[20] = static_cast<std::uint8_t>((now + num) >> 8);
  fctl_data_[21] = static_cast<std::uint8_t>(now + num);
  const std::int64_t end = end_;
  // chunk() writes at end_, so end_ is set back for the call and restored whether or not it
  // succeeds. The data keeps its length, so the chunk fits its old place and gets a new CRC.
  end_ = fctl_;
  const bool ok = chunk("fcTL", fctl_data_, error);
  end_ = end;
  return ok;
}

bool ApngWriter::finish(std::string* error) {
  if (!chunk("IEND", {}, error)) return false;
  const std::int64_t end = end_;
  // The same detour for the two chunks whose contents are known only now; each has the size it had
  // in start().
  end_ = actl_;
  if (!chunk("acTL", actl_data(frames_), error)) return false;
  end_ = plte_;
  if (!chunk("PLTE", plte_data(palette_), error)) return false;
  end_ = end;
  return true;
}

}  // namespace flagshow::record
