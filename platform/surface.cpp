// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/surface.h"

#include <algorithm>

namespace flagshow {

namespace {
// EGA register n is a 6-bit rgbRGB code: the upper-case bits give 2/3 intensity (42), the
// lower-case bits 1/3 (21).
Rgb6 ega(int n) {
  auto level = [n](int hi, int lo) {
    return static_cast<std::uint8_t>(((n >> hi) & 1) * 42 + ((n >> lo) & 1) * 21);
  };
  // Register 20 is binary 010100: bit 2 gives red 42 and bit 4 gives green 21, so it holds (42,
  // 21, 0).
  return {level(2, 5), level(1, 4), level(0, 3)};
}

std::uint8_t clamp6(int v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 63));
}
}  // namespace

Surface::Surface() {
  for (int n = 0; n < kRegisters; ++n) regs_[n] = ega(n);
}

void Surface::mark(long long left, long long top, long long right, long long bottom) {
  // A rectangle wholly off the surface must leave before the clamping, which would otherwise pull
  // it onto an edge and stamp spans there.
  if (left > right || top > bottom || right < 0 || bottom < 0 || left >= kWidth || top >= kHeight) return;
  // On the surface now, so they fit an int.
  const int l = static_cast<int>(std::max(left, 0LL)), r = static_cast<int>(std::min(right, kWidth - 1LL));
  const int t = static_cast<int>(std::max(top, 0LL)), b = static_cast<int>(std::min(bottom, kHeight - 1LL));
  // One stamp serves the whole rectangle. Counting up first makes the earliest stamp 1, above the
  // 0 of a span never written.
  const std::uint64_t stamp = ++written_.now;
  for (int y = t; y <= b; ++y) {
    // Both end columns are included, hence the + 1: columns 60 to 70 stamp spans 0 and 1 of the
    // row.
    std::fill(written_.span.begin() + y * kSpansPerRow + l / kSpan,
              written_.span.begin() + y * kSpansPerRow + r / kSpan + 1, stamp);
    written_.row[y] = stamp;
  }
}

// No span is stamped here, since the pixels keep their colour numbers; written() alone does not
// reveal a palette change.
void Surface::load_register(int n, int r, int g, int b) {
  if (n < 0 || n >= kRegisters) return;
  regs_[n] = {clamp6(r), clamp6(g), clamp6(b)};
}

std::array<Rgb6, kColours> Surface::shown_palette() const {
  std::array<Rgb6, kColours> out{};
  for (int c = 0; c < kColours; ++c) out[c] = shown(c);
  return out;
}

std::array<Rgb8, kColours> to8bit(const std::array<Rgb6, kColours>& palette) {
  std::array<Rgb8, kColours> out{};
  for (int c = 0; c < kColours; ++c) out[c] = to8bit(palette[c]);
  return out;
}

std::vector<Rgb8> box_filter(const Surface& s, int w, int h) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  const std::array<Rgb8, kColours> shown = to8bit(s.shown_palette());
  std::vector<Rgb8> out(static_cast<std::size_t>(w) * h);
  for (int oy = 0; oy < h; ++oy) {
    // Rounding down makes blocks meet without overlap when shrinking: at h = 200, row 1 takes
    // source rows 2 and 3, and row 2 takes 4 to 6. When enlarging, the max keeps at least one
    // source row, so n is never 0 in the division below.
    const int y0 = oy * kHeight / h, y1 = std::max(y0 + 1, (oy + 1) * kHeight / h);
    for (int ox = 0; ox < w; ++ox) {
      const int x0 = ox * kWidth / w, x1 = std::max(x0 + 1, (ox + 1) * kWidth / w);
      long r = 0, g = 0, b = 0, n = 0;
      for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
          const Rgb8 c = shown[s.pixel(px, py)];
          r += c.r, g += c.g, b += c.b, ++n;
        }
      // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3, not 2.
      out[static_cast<std::size_t>(oy) * w + ox] = {static_cast<std::uint8_t>((r + n / 2) / n),
                                                    static_cast<std::uint8_t>((g + n / 2) / n),
                                                    static_cast<std::uint8_t>((b + n / 2) / n)};
    }
  }
  return out;
}

}  // namespace flagshow
