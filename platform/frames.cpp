// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/frames.h"

#include <algorithm>
#include <cstring>

namespace flagshow {

Changes::Changes(int tile) : tile_(tile), cols_(kWidth / tile), rows_(kHeight / tile) {}

void Changes::track(const std::uint8_t* pixels, const std::array<Rgb6, kColours>& palette) {
  const bool whole = first_ || palette != shown_.palette;
  if (whole) {
    std::fill_n(tiles_.begin(), cols_ * rows_, std::uint8_t{1});
  } else {
    find(pixels);
  }
  const std::span<const std::uint8_t> flags = tiles();
  any_ = std::find(flags.begin(), flags.end(), std::uint8_t{1}) != flags.end();
  merged_ = false;
  if (whole) {
    std::memcpy(shown_.pixels.data(), pixels, shown_.pixels.size());
    shown_.palette = palette;
  } else if (any_) {
    // Only the changed tiles need copying: the rest of the frame shown is this one's already.
    for (int ty = 0; ty < rows_; ++ty)
      for (int tx = 0; tx < cols_; ++tx)
        if (flags[ty * cols_ + tx])
          for (int y = ty * tile_; y < (ty + 1) * tile_; ++y)
            std::memcpy(shown_.pixels.data() + y * kWidth + tx * tile_, pixels + y * kWidth + tx * tile_,
                        tile_);
  }
  first_ = false;
}

bool Changes::all() const {
  const std::vector<Area>& r = rects();
  return r.size() == 1 && r[0].w == kWidth && r[0].h == kHeight;
}

const std::vector<Area>& Changes::rects() const {
  if (!merged_) merge();
  return rects_;
}

Area Changes::bounds() const {
  int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
  for (const Area& r : rects()) {
    x0 = std::min(x0, r.x);
    y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.w);
    y1 = std::max(y1, r.y + r.h);
  }
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void Changes::find(const std::uint8_t* pixels) {
  std::fill(tiles_.begin(), tiles_.end(), std::uint8_t{0});
  for (int ty = 0; ty < rows_; ++ty) {
    std::uint8_t* changed = tiles_.data() + ty * cols_;
    for (int y = ty * tile_; y < (ty + 1) * tile_; ++y) {
      const std::uint8_t* a = pixels + y * kWidth;
      const std::uint8_t* b = shown_.pixels.data() + y * kWidth;
      if (std::memcmp(a, b, kWidth) == 0) continue;
      for (int tx = 0; tx < cols_; ++tx)
        if (!changed[tx] && std::memcmp(a + tx * tile_, b + tx * tile_, tile_) != 0) changed[tx] = 1;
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
      if (open[t0] >= 0 && rects_[open[t0]].w == run.w) {
        rects_[open[t0]].h += tile_;
        next[t0] = open[t0];
      } else {
        next[t0] = static_cast<int>(rects_.size());
        rects_.push_back(run);
      }
    }
    open = next;
  }
  if (area * 5 > kWidth * kHeight * 3) rects_.assign(1, Area{0, 0, kWidth, kHeight});
}

}  // namespace flagshow
