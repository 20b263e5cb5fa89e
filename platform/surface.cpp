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
  return {level(2, 5), level(1, 4), level(0, 3)};
}

std::uint8_t clamp6(int v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 63));
}
}  // namespace

Surface::Surface() {
  for (int n = 0; n < kRegisters; ++n) regs_[n] = ega(n);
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

}  // namespace flagshow
