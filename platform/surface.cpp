// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/surface.h"

#include <algorithm>
#include <cstring>

namespace flagshow {

namespace {
// EGA register n is a 6-bit rgbRGB code: the upper-case bits give 2/3 intensity (42), the
// lower-case bits 1/3 (21).
Rgb6 ega(int n) {
  // Register 20 is binary 010100: bit 2 gives red 42, bit 4 gives green 21 and blue stays 0, a
  // brown.
  auto level = [n](int hi, int lo) {
    return static_cast<std::uint8_t>(((n >> hi) & 1) * 42 + ((n >> lo) & 1) * 21);
  };
  return {level(2, 5), level(1, 4), level(0, 3)};
}

// Clamps while the value is still an int: narrowed first, 256 would wrap to 0.
std::uint8_t clamp6(int v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 63));
}
}  // namespace

Surface::Surface() {
  for (int n = 0; n < kRegisters; ++n) regs_[n] = ega(n);
}

const WriteStamps& Surface::written() const {
  // Eight marks at a time: most rows are unchanged between two looks.
  static_assert(kHeight % 8 == 0 && sizeof(Mark) == 1);
  std::uint64_t stamp = 0;
  for (int y = 0; y < kHeight; y += 8) {
    std::uint64_t w;
    std::memcpy(&w, marks_.data() + y, 8);
    if (w == 0) continue;
    // Taken at the first marked group and kept for the rest, so one look moves the count at most
    // once.
    if (stamp == 0) stamp = ++written_.now;
    for (int k = 0; k < 8; ++k)
      if (marks_[y + k] != Mark::unchanged) written_.row[y + k] = stamp;
    // Cleared so that the next look finds only later writes; the spill marks past kHeight are
    // neither read nor cleared here.
    std::fill_n(marks_.begin() + y, 8, Mark::unchanged);
  }
  return written_;
}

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
    // Source rows from y0 up to, not including, y1. At h = 100, row 1 covers 4 to 8 and row 2
    // starts at 9, so none is skipped or counted twice. At h = 960, rows 0 and 1 both read source
    // row 0: the max keeps every block at least one row high, and n above zero.
    const int y0 = oy * kHeight / h, y1 = std::max(y0 + 1, (oy + 1) * kHeight / h);
    for (int ox = 0; ox < w; ++ox) {
      const int x0 = ox * kWidth / w, x1 = std::max(x0 + 1, (ox + 1) * kWidth / w);
      long r = 0, g = 0, b = 0, n = 0;
      for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
          const Rgb8 c = shown[s.pixel(px, py)];
          r += c.r, g += c.g, b += c.b, ++n;
        }
      // Adding n / 2 rounds to nearest: a sum of 7 over 4 pixels gives 9 / 4 = 2, not 1.
      out[static_cast<std::size_t>(oy) * w + ox] = {static_cast<std::uint8_t>((r + n / 2) / n),
                                                    static_cast<std::uint8_t>((g + n / 2) / n),
                                                    static_cast<std::uint8_t>((b + n / 2) / n)};
    }
  }
  return out;
}

}  // namespace flagshow
