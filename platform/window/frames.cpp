// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/frames.h"

#include <algorithm>
#include <cstring>

namespace flagshow {

void Changes::track(const Frame& f) {
  rects_.clear();
  // A palette change recolours pixels whose numbers stay equal, which comparing pixels would miss;
  // before the first frame, shown_ holds only zeros.
  if (first_ || f.palette != shown_.palette) {
    whole();
  } else {
    find(f);
  }
  // Only what changed needs copying: the rest of the frame on screen is f's already.
  if (all()) {
    shown_ = f;
  } else {
    for (const Area& r : rects_)
      for (int y = r.y; y < r.y + r.h; ++y)
        std::memcpy(shown_.pixels.data() + y * kWidth + r.x, f.pixels.data() + y * kWidth + r.x, r.w);
  }
  first_ = false;
}

Area Changes::bounds() const {
  int x0 = kWidth, y0 = kHeight, x1 = 0, y1 = 0;
  for (const Area& r : rects_) {
    x0 = std::min(x0, r.x);
    y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.w);
    y1 = std::max(y1, r.y + r.h);
  }
  // With no rectangles both differences are negative, so the clamp gives a box of zero size at
  // (kWidth, kHeight).
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

void Changes::find(const Frame& f) {
  int area = 0;
  // open[tx]: the rectangle whose run of tiles starts at column tx and reaches this band.
  std::array<int, kCols> open;
  open.fill(-1);
  for (int ty = 0; ty < kRows; ++ty) {
    std::array<bool, kCols> changed{};
    for (int y = ty * kTile; y < (ty + 1) * kTile; ++y) {
      const std::uint8_t* a = f.pixels.data() + y * kWidth;
      const std::uint8_t* b = shown_.pixels.data() + y * kWidth;
      // An equal row marks no tile, so one comparison spares the row's tile-by-tile ones.
      if (std::memcmp(a, b, kWidth) == 0) continue;
      for (int tx = 0; tx < kCols; ++tx)
        if (!changed[tx] && std::memcmp(a + tx * kTile, b + tx * kTile, kTile) != 0) changed[tx] = true;
    }
    std::array<int, kCols> next;
    next.fill(-1);
    for (int tx = 0; tx < kCols;) {
      if (!changed[tx]) {
        ++tx;
        continue;
      }
      const int t0 = tx;
      while (tx < kCols && changed[tx]) ++tx;
      const Area run{t0 * kTile, ty * kTile, (tx - t0) * kTile, kTile};
      area += run.w * run.h;
      // Start and width must both match, or the union would not be a rectangle: tiles 3-4 in bands
      // 2 and 3 merge into x 48, y 32, 32 x 32, while tiles 3-5 in band 3 start a new one.
      if (open[t0] >= 0 && rects_[open[t0]].w == run.w) {
        rects_[open[t0]].h += kTile;
        next[t0] = open[t0];
      } else {
        next[t0] = static_cast<int>(rects_.size());
        rects_.push_back(run);
      }
    }
    // Runs that ended above are -1 here, so no rectangle grows across an unchanged band.
    open = next;
  }
  // Strictly over three fifths, counted in whole tiles; exactly 60% keeps the rectangles.
  if (area * 5 > kWidth * kHeight * 3) whole();
}

}  // namespace flagshow
