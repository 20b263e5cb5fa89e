// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/frames.h"

#include <algorithm>
#include <cstring>

namespace flagshow {

namespace {
constexpr int kLine = 64;  // a cache line of a row
static_assert(kWidth % kLine == 0);
}  // namespace

bool FrameSlots::publish(const Surface& s) {
  const WriteStamps& w = s.written();
  const std::array<Rgb6, kColours> palette = s.shown_palette();
  if (published_any_ && w.now == published_ && palette == published_palette_) return false;
  Frame& f = frames_[back_];
  const std::uint8_t* src = s.data();
  // A count below the frame's: stamps of another surface, which say nothing of this frame.
  if (!f.filled || w.now < f.written.now) {
    std::memcpy(f.pixels.data(), src, f.pixels.size());
    f.written = w;
  } else {
    const std::uint64_t then = f.written.now;
    for (int y = 0; y < kHeight; ++y) {
      if (w.row[y] <= then) continue;
      f.written.row[y] = w.row[y];
      std::memcpy(f.pixels.data() + y * kWidth, src + y * kWidth, kWidth);
    }
    f.written.now = w.now;
  }
  f.filled = true;
  f.palette = palette;
  published_ = w.now;
  published_palette_ = palette;
  published_any_ = true;
  std::lock_guard lock(mu_);
  std::swap(back_, middle_);
  fresh_ = true;
  return true;
}

// Tiles of 16 give 40 columns and 30 rows, which fill the fixed arrays exactly; a smaller tile
// would overrun them.
Changes::Changes(int tile) : tile_(tile), cols_(kWidth / tile), rows_(kHeight / tile) {}

void Changes::track(const std::uint8_t* pixels, const std::array<Rgb6, kColours>& palette,
                    const WriteStamps* written) {
  const bool whole = first_ || palette != shown_.palette;
  if (whole) {
    std::fill_n(tiles_.begin(), cols_ * rows_, std::uint8_t{1});
    for (int ty = 0; ty < rows_; ++ty)
      for (int tx = 0; tx < cols_; ++tx)
        boxes_[ty * cols_ + tx] = Box{tx * tile_, ty * tile_, (tx + 1) * tile_, (ty + 1) * tile_};
    std::memcpy(shown_.pixels.data(), pixels, shown_.pixels.size());
    shown_.palette = palette;
  } else {
    find(pixels, written);
  }
  // Without stamps, the next frame with them is compared whole.
  since_ = written ? written->now : 0;
  const std::span<const std::uint8_t> flags = tiles();
  any_ = std::find(flags.begin(), flags.end(), std::uint8_t{1}) != flags.end();
  // The old rectangles are now stale, but they are rebuilt at the first rects() call, so a caller
  // that reads just the flags pays nothing for them.
  merged_ = false;
  first_ = false;
}

bool Changes::all() const {
  const std::vector<Area>& r = rects();
  return r.size() == 1 && r[0].w == kWidth && r[0].h == kHeight;
}

// The returned vector is reused: the first call after another track() rewrites it.
const std::vector<Area>& Changes::rects() const {
  if (!merged_) merge();
  return rects_;
}

Area Changes::bounds() const {
  // The bounds start inside out, so any rectangle replaces them; with none, the width and height
  // come out as 0.
  int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
  for (const Area& r : rects()) {
    x0 = std::min(x0, r.x);
    y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.w);
    y1 = std::max(y1, r.y + r.h);
  }
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

Area Changes::differing(const Area& r) const {
  Box out{kWidth, kHeight, 0, 0};
  for (int ty = r.y / tile_; ty < (r.y + r.h) / tile_; ++ty)
    for (int tx = r.x / tile_; tx < (r.x + r.w) / tile_; ++tx) {
      // The flag must be tested first, since find() clears the flags but leaves old boxes in
      // place.
      if (!tiles_[ty * cols_ + tx]) continue;
      const Box& b = boxes_[ty * cols_ + tx];
      out =
          Box{std::min(out.x0, b.x0), std::min(out.y0, b.y0), std::max(out.x1, b.x1), std::max(out.y1, b.y1)};
    }
  if (out.x1 <= out.x0) return Area{};
  return Area{out.x0, out.y0, out.x1 - out.x0, out.y1 - out.y0};
}

// Compares with the frame shown, so it must run before find() copies the span over it.
void Changes::differ(const std::uint8_t* now, int y, int x0, int x1) {
  const std::uint8_t* before = shown_.pixels.data() + y * kWidth;
  now += y * kWidth;
  for (int x = x0; x < x1;) {
    // With tiles of 16, x = 20 gives end = 32, or x1 if that comes first.
    const int end = std::min(x1, (x / tile_ + 1) * tile_);  // this tile's part
    int first = x;
    while (first < end && now[first] == before[first]) ++first;
    if (first < end) {
      // The scan back needs no lower bound, because it stops at `first` at the latest.
      int last = end - 1;
      while (now[last] == before[last]) --last;
      const int t = y / tile_ * cols_ + x / tile_;
      Box& b = boxes_[t];
      if (!tiles_[t]) {
        tiles_[t] = 1;
        // The tile's first difference in this track replaces whatever box an earlier one left.
        b = Box{first, y, last + 1, y + 1};
      } else {
        // Rows are visited downwards, so y + 1 is always the lowest edge so far.
        b = Box{std::min(b.x0, first), std::min(b.y0, y), std::max(b.x1, last + 1), y + 1};
      }
    }
    x = end;
  }
}

// Row by row, only those written since the last track where the stamps say so, a cache line of
// the row at a time: one that differs is compared pixel by pixel within it, and then the frame
// shown takes it.
void Changes::find(const std::uint8_t* pixels, const WriteStamps* written) {
  std::fill(tiles_.begin(), tiles_.end(), std::uint8_t{0});
  // A count below the last one: another surface's stamps, which say nothing of the frame shown.
  if (written && written->now < since_) written = nullptr;
  for (int y = 0; y < kHeight; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * kWidth;
    if (written ? written->row[y] <= since_
                : std::memcmp(pixels + row, shown_.pixels.data() + row, kWidth) == 0)
      continue;
    for (int x = 0; x < kWidth; x += kLine) {
      const std::size_t at = row + static_cast<std::size_t>(x);
      if (std::memcmp(pixels + at, shown_.pixels.data() + at, kLine) == 0) continue;
      differ(pixels, y, x, x + kLine);
      std::memcpy(shown_.pixels.data() + at, pixels + at, kLine);
    }
  }
}

void Changes::merge() const {
  merged_ = true;
  rects_.clear();
  int area = 0;
  // open[tx]: the rectangle whose run of tiles starts at column tx and reaches this band.
  std::array<int, kMaxCols> open, next;
  open.fill(-1);
  for (int ty = 0; ty < rows_; ++ty) {
    const std::uint8_t* changed = tiles_.data() + ty * cols_;
    next.fill(-1);
    for (int tx = 0; tx < cols_;) {
      if (!changed[tx]) {
        ++tx;
        continue;
      }
      const int t0 = tx;
      while (tx < cols_ && changed[tx]) ++tx;
      const Area run{t0 * tile_, ty * tile_, (tx - t0) * tile_, tile_};
      area += run.w * run.h;
      // Same start column and same width: two tiles at column 3 in bands 0 and 1 become one
      // rectangle two tiles high. A run of another width starts a new one.
      if (open[t0] >= 0 && rects_[open[t0]].w == run.w) {
        rects_[open[t0]].h += tile_;
        next[t0] = open[t0];
      } else {
        next[t0] = static_cast<int>(rects_.size());
        rects_.push_back(run);
      }
    }
    // Rectangles not continued in this band drop out here, so a run below a gap cannot join them.
    open = next;
  }
  // More than three fifths of the picture: with tiles of 16, 720 changed tiles of 1200 keep their
  // rectangles, and 721 become the whole frame.
  if (area * 5 > kWidth * kHeight * 3) rects_.assign(1, Area{0, 0, kWidth, kHeight});
}

}  // namespace flagshow
