// SPDX-License-Identifier: GPL-2.0-or-later
// Surface: the 640 x 480 frame of colour numbers, the drawing state and the palette registers.
//
// A pixel holds a colour number 0-15. Colour numbers show hardware registers: 0-5 show registers
// 0-5, colour 6 shows register 20, colour 7 register 7 and colours 8-15 registers 56-63. The 64
// registers start with the standard EGA colours (register n = bits rgbRGB). RGB is worked out only
// when a frame is shown, so loading a register recolours every pixel already drawn in a colour
// that shows it.
//
// Intensities are 6-bit (0-63). A load above 63 is clamped to 63 (so a fade that starts at 64
// starts at full intensity rather than wrapping round to black); a load below 0 is clamped to 0.
//
// The surface knows where it was written: every write stamps the spans (64 pixels of a row, one
// cache line) it may have touched (written()), so whoever copies or compares frames looks only
// at the spans written since it last looked. put() and clear() stamp for themselves; code that
// writes through row() or data() (the raster) stamps what it writes with mark(), at least every
// pixel it changes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace flagshow {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
inline constexpr int kColours = 16;
inline constexpr int kRegisters = 64;

// The spans whose stamps the surface keeps: 64 pixels of a row, 10 to a row, row by row.
inline constexpr int kSpan = 64;
inline constexpr int kSpansPerRow = kWidth / kSpan;

// When each span was last written: stamps from one count that every write moves on, so a span
// was written after an instant `then` (a value of `now` read then) where its stamp is above it.
// Each row's stamp is its newest span's, so a row not written since is passed over whole.
struct WriteStamps {
  std::array<std::uint64_t, kSpansPerRow * kHeight> span{};
  std::array<std::uint64_t, kHeight> row{};
  std::uint64_t now = 0;  // the last stamp given; 0: nothing written yet
};

struct Rgb6 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

// A colour as a screen or an image file shows it: 8 bits a channel.
struct Rgb8 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// The settings the drawing calls read. Defaults are what a freshly opened surface has.
struct DrawState {
  int colour = 15;       // outlines and text
  int fill_pattern = 1;  // 1: solid
  int fill_colour = 15;  // bar, pieslice, fillpoly, floodfill
  int thickness = 1;     // 1 or 3
  int font = 0;          // 0 built-in 8x8; 3 sans serif; 8 complex; 10 bold
  int direction = 0;     // 0 horizontal
  int char_size = 1;
  int hjust = 0;  // 0 left, 1 centre, 2 right
  int vjust = 2;  // 0 bottom, 1 centre, 2 top
};

class Surface {
 public:
  Surface();

  static constexpr bool inside(int px, int py) { return px >= 0 && px < kWidth && py >= 0 && py < kHeight; }

  // Colour number at (px, py); 0 off the surface.
  std::uint8_t pixel(int px, int py) const {
    return inside(px, py) ? static_cast<std::uint8_t>(pixels_[py * kWidth + px]) : 0;
  }
  // Sets one pixel; off-surface positions are ignored, colours keep their low four bits.
  void put(int px, int py, int colour) {
    if (!inside(px, py)) return;
    pixels_[py * kWidth + px] = static_cast<Pixel>(colour & 15);
    written_.span[py * kSpansPerRow + px / kSpan] = written_.row[py] = ++written_.now;
  }
  // The pixels as bytes, one colour number each, row after row.
  std::uint8_t* row(int py) { return data() + py * kWidth; }
  const std::uint8_t* row(int py) const { return data() + py * kWidth; }
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(pixels_.data()); }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(pixels_.data()); }
  void clear() {
    pixels_.fill(Pixel{});
    mark_all();
  }

  // Stamps the spans of the rectangle from (left, top) to (right, bottom), both included, as
  // written; any part off the surface is left out.
  void mark(long long left, long long top, long long right, long long bottom);
  void mark_all() { mark(0, 0, kWidth - 1, kHeight - 1); }
  const WriteStamps& written() const { return written_; }

  DrawState& state() { return state_; }
  const DrawState& state() const { return state_; }

  // Hardware register file.
  static int register_of(int colour) { return kShows[colour & 15]; }
  Rgb6 reg(int n) const { return regs_[n & 63]; }
  // Loads register n (0-63; others ignored) with intensities clamped to 0-63.
  void load_register(int n, int r, int g, int b);
  // The 6-bit RGB that colour number c shows now.
  Rgb6 shown(int colour) const { return regs_[register_of(colour)]; }
  // The 16 shown colours, indexed by colour number.
  std::array<Rgb6, kColours> shown_palette() const;

 private:
  static constexpr std::array<int, kColours> kShows = {0,  1,  2,  3,  4,  5,  20, 7,
                                                       56, 57, 58, 59, 60, 61, 62, 63};

  // A pixel is stored as a byte type of its own rather than std::uint8_t: a store through a
  // character type may alias any object, so after every put() the compiler would have to reload
  // whatever the caller reads next (the current context, the show's globals), and the show puts
  // hundreds of thousands of single dots.
  enum class Pixel : std::uint8_t {};
  static_assert(sizeof(Pixel) == 1);

  alignas(64) std::array<Pixel, kWidth * kHeight> pixels_{};  // each span a cache line
  std::array<Rgb6, kRegisters> regs_{};
  DrawState state_{};
  WriteStamps written_{};
};

// 8-bit channel value of a 6-bit intensity: round(v * 255 / 63).
constexpr std::uint8_t to8bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((v * 255 + 31) / 63);
}
constexpr Rgb8 to8bit(Rgb6 c) {
  return {to8bit(c.r), to8bit(c.g), to8bit(c.b)};
}
// The shown palette in 8 bits, as every backend shows it.
std::array<Rgb8, kColours> to8bit(const std::array<Rgb6, kColours>& palette);

// An 8-bit colour as a 32-bit pixel 0x00RRGGBB (XRGB8888; blue, green, red, 0 in little-endian
// memory).
constexpr std::uint32_t xrgb(Rgb8 c) {
  return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// The surface as shown, scaled to w x h (each at least 1) with a box filter: each pixel is the
// rounded mean of the 8-bit colours of the block of pixels it covers. Rows top to bottom.
std::vector<Rgb8> box_filter(const Surface& s, int w, int h);

}  // namespace flagshow
