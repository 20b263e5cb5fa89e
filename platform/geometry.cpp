// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/surface.h"

namespace flagshow {

// Pure arithmetic with no shared state. fit_window takes the frame off the usable area and asks
// opening_size for a size only when the window is too large; place_picture works from the output's
// size alone. In a 630 x 400 room no whole multiple fits: the height allows a width of 533, cut to
// 532, which gives 532 x 399.
Area opening_size(int scale, int room_w, int room_h) {
  const int fit = std::min(room_w / kWidth, room_h / kHeight);
  if (fit >= 1) {
    const int k = scale > 0 ? std::min(scale, fit) : fit;
    return {0, 0, kWidth * k, kHeight * k};
  }
  // Exactly 4:3 (a width in fours) within the room.
  const int w = std::max(4, std::min(room_w, room_h * kWidth / kHeight) / 4 * 4);
  return {0, 0, w, w * kHeight / kWidth};
}

Area fit_window(Area window, Borders frame, Area usable, int scale) {
  const int room_w = usable.w - frame.left - frame.right, room_h = usable.h - frame.top - frame.bottom;
  Area out = window;
  if (out.w > room_w || out.h > room_h) {
    const Area size = opening_size(scale, room_w, room_h);
    out.w = size.w;
    out.h = size.h;
  }
  const bool inside = out.x - frame.left >= usable.x && out.y - frame.top >= usable.y &&
                      out.x + out.w + frame.right <= usable.x + usable.w &&
                      out.y + out.h + frame.bottom <= usable.y + usable.h;
  if (out == window && inside) return window;
  // The window's x and y are those of its inner area, so the frame's left and top are added before
  // half the spare room.
  out.x = usable.x + frame.left + (room_w - out.w) / 2;
  out.y = usable.y + frame.top + (room_h - out.h) / 2;
  return out;
}

Placement place_picture(int w, int h, bool whole_only) {
  const double s = std::min(w / double(kWidth), h / double(kHeight));
  Placement p;
  p.whole = std::max(1, static_cast<int>(std::floor(s)));
  int dw = 0, dh = 0;
  // Below scale 1, whole is still 1, and 640 x 480 would overflow the output.
  if (whole_only && s >= 1) {
    dw = kWidth * p.whole;
    dh = kHeight * p.whole;
  } else {
    dw = std::max(1, static_cast<int>(std::lround(kWidth * s)));
    dh = std::max(1, static_cast<int>(std::lround(kHeight * s)));
  }
  p.dst = {(w - dw) / 2, (h - dh) / 2, dw, dh};
  // Judged on the rounded size: 1000 x 800 gives 1000 x 750 with whole 1, so smooth is set.
  p.smooth = dw != kWidth * p.whole || dh != kHeight * p.whole;
  return p;
}

}  // namespace flagshow
