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
// The surface knows which rows were written: every write marks the rows it may touch, one byte
// each, and a reader (written()) turns the marks into stamps from a count that only it moves, so
// whoever copies or compares frames looks only at the rows written since it last looked. The
// pixels are written only through put(), clear() and write_rows()/write_row(), which mark before
// they hand out the rows; there is no other writable access to them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace flagshow {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
inline constexpr int kColours = 16;
inline constexpr int kRegisters = 64;

// When each row was last written, as a reader saw it: a row was written after an instant `then`
// (a value of `now` read then) where its stamp is above it. The count moves on only when a reader
// looks (Surface::written()) and finds rows written since the last look, so an unchanged surface
// keeps its count.
struct WriteStamps {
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
    // A row marked already is not stored to again: a run of dots down the picture (the caption's
    // veil) stores to a new cache line at every pixel, and a store more each time cost it a tenth.
    if (marks_[py] == Mark::unchanged) marks_[py] = Mark::written;
  }
  // The pixels as bytes, one colour number each, row after row, to read.
  const std::uint8_t* row(int py) const { return data() + py * kWidth; }
  const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(pixels_.data()); }
  // To write: marks rows top to bottom (both included; any part off the surface left out) as
  // written and returns the pixels from row 0, for writes within those rows alone. Every pixel
  // holds a colour number 0-15 again once the drawing call returns.
  std::uint8_t* write_rows(long long top, long long bottom) {
    const long long t = top < 0 ? 0 : top, b = bottom >= kHeight ? kHeight - 1 : bottom;
    if (t <= b) mark(static_cast<int>(t), static_cast<int>(b - t + 1));
    return pixels();
  }
  // The same for row py alone, which must be on the surface; returns the start of that row.
  std::uint8_t* write_row(int py) {
    marks_[py] = Mark::written;
    return pixels() + py * kWidth;
  }
  void clear() {
    pixels_.fill(Pixel{});
    marks_.fill(Mark::written);
  }

  // The rows' stamps, brought up to the writes since the last look: one new stamp for every row
  // written since. Only the thread that draws may look (it moves the count).
  const WriteStamps& written() const;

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

  // A row's mark: a byte type of its own for the same reason, one plain store per write.
  enum class Mark : std::uint8_t { unchanged, written };

  std::uint8_t* pixels() { return reinterpret_cast<std::uint8_t*>(pixels_.data()); }
  // Marks n rows from row t (n > 0), inline: a short line marks a few rows, where a call to
  // memset (or the string instruction a compiler makes of a loop) would cost as much as drawing
  // it. Up to 16 rows are one or two word stores; a single one may mark up to seven rows below
  // the last too (the marks run on past the surface for that), which costs a reader no more than
  // comparing them.
  void mark(int t, int n) {
    constexpr std::uint64_t kAll = 0x0101010101010101u * static_cast<std::uint8_t>(Mark::written);
    Mark* m = marks_.data() + t;
    if (n > 16) {
      std::memset(m, static_cast<int>(Mark::written), static_cast<std::size_t>(n));
      return;
    }
    std::memcpy(m, &kAll, 8);
    if (n > 8) std::memcpy(m + n - 8, &kAll, 8);
  }

  alignas(64) std::array<Pixel, kWidth * kHeight> pixels_{};
  std::array<Rgb6, kRegisters> regs_{};
  DrawState state_{};
  // Rows written since a reader last looked (all of them at first), and the stamps it made of them.
  mutable std::array<Mark, kHeight + 8> marks_ = filled_marks();
  mutable WriteStamps written_{};

  static constexpr std::array<Mark, kHeight + 8> filled_marks() {
    std::array<Mark, kHeight + 8> m{};
    m.fill(Mark::written);
    return m;
  }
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
