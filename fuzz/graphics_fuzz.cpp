// Fuzz target: turns bytes into a short sequence of drawing calls with arbitrary 16-bit arguments
// on an opened surface, and checks afterwards that every pixel still holds a colour number 0-15
// and that the drawing state obeys the argument rules.
//
// Input format, read front to back (a missing byte reads as 0, and the input ends the sequence):
//   call    one byte, the call number modulo kCalls (see run_call)
//   args    each argument two bytes, little-endian, as a signed 16-bit value
//   points  fillpoly/drawpoly: a byte k (k % 33 vertices follow, two arguments each), then a
//           byte n as a signed 8-bit vertex count, capped at k
//   text    outtextxy/textwidth: a length byte (modulo 33), then that many bytes
//   image   getimage: a slot byte, then the four corners; putimage: the slot, the position and op;
//           poke: the slot, a 16-bit offset into the pixels and a byte stored there
// At most kMaxCalls calls run per input, so every input does bounded work.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/context.h"
#include "platform/graphics.h"
#include "platform/null.h"

namespace flagshow {
namespace {

constexpr int kMaxCalls = 64;
constexpr int kMaxPoints = 32;
constexpr int kMaxText = 32;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  std::uint8_t byte() { return p_ == end_ ? 0 : *p_++; }
  int i16() {
    const unsigned lo = byte(), hi = byte();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | hi << 8));
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// An image block held exactly at the size imagesize reported, so any access past it is caught.
struct Block {
  std::unique_ptr<std::uint8_t[]> bytes;
  unsigned size = 0;
};

[[noreturn]] void fail(const char* what, long value) {
  std::fprintf(stderr, "graphics_fuzz: %s (%ld)\n", what, value);
  std::abort();
}

std::string text(Reader& in) {
  std::string s(in.byte() % (kMaxText + 1), '\0');
  for (char& c : s) c = static_cast<char>(in.byte());
  return s;  // an embedded NUL simply ends the text early
}

// A vertex list allocated at exactly its decoded length (possibly empty), and a count up to it.
struct Polygon {
  std::unique_ptr<std::int16_t[]> pts;
  int n;
};

Polygon polygon(Reader& in) {
  const int k = in.byte() % (kMaxPoints + 1);
  Polygon p{std::unique_ptr<std::int16_t[]>(new std::int16_t[2 * k]), 0};
  for (int i = 0; i < 2 * k; ++i) p.pts[i] = static_cast<std::int16_t>(in.i16());
  const int n = static_cast<std::int8_t>(in.byte());
  p.n = n > k ? k : n;
  return p;
}

// The header of a captured block must describe exactly the bytes imagesize asked for; a block
// larger than the surface is an empty block, a header alone that claims 65536 x 65536.
void check_block(const Block& b) {
  if (b.size < 4) fail("image block smaller than its header", b.size);
  const unsigned w = (b.bytes[0] | b.bytes[1] << 8) + 1u, h = (b.bytes[2] | b.bytes[3] << 8) + 1u;
  if (b.size == 4 && w == 65536 && h == 65536) return;
  if (4ull + 1ull * w * h != b.size) fail("image header disagrees with imagesize", b.size);
}

constexpr int kCalls = 21;

void run_call(Reader& in, Block (&blocks)[2]) {
  const int call = in.byte() % kCalls;
  switch (call) {
    case 0:
      setcolor(in.i16());
      break;
    case 1: {
      const int pattern = in.i16();
      setfillstyle(pattern, in.i16());
      break;
    }
    case 2: {
      const int style = in.i16();
      const unsigned pattern = static_cast<unsigned>(in.i16()) & 0xFFFF;
      setlinestyle(style, pattern, in.i16());
      break;
    }
    case 3: {
      const int n = in.i16(), r = in.i16(), g = in.i16();
      setrgbpalette(n, r, g, in.i16());
      break;
    }
    case 4:
    case 5:
    case 6: {
      const int a = in.i16(), b = in.i16(), c = in.i16(), d = in.i16();
      void (*const draw[])(int, int, int, int) = {bar, rectangle, line};
      draw[call - 4](a, b, c, d);
      break;
    }
    case 7: {
      const int cx = in.i16(), cy = in.i16();
      circle(cx, cy, in.i16());
      break;
    }
    case 8: {
      const int cx = in.i16(), cy = in.i16(), a0 = in.i16(), a1 = in.i16();
      pieslice(cx, cy, a0, a1, in.i16());
      break;
    }
    case 9: {
      const Polygon p = polygon(in);
      fillpoly(p.n, p.pts.get());
      break;
    }
    case 10: {
      const Polygon p = polygon(in);
      drawpoly(p.n, p.pts.get());
      break;
    }
    case 11: {
      const int fx = in.i16(), fy = in.i16();
      floodfill(fx, fy, in.i16());
      break;
    }
    case 12: {
      const int px = in.i16(), py = in.i16();
      putpixel(px, py, in.i16());
      break;
    }
    case 13:
      if (in.byte() & 1)
        cleardevice();
      else
        clearviewport();
      break;
    case 14: {
      Block& b = blocks[in.byte() & 1];
      const int l = in.i16(), t = in.i16(), r = in.i16(), bt = in.i16();
      b.size = imagesize(l, t, r, bt);
      b.bytes.reset(new std::uint8_t[b.size]);
      getimage(l, t, r, bt, b.bytes.get());
      check_block(b);
      break;
    }
    case 15: {
      const Block& b = blocks[in.byte() & 1];
      const int px = in.i16(), py = in.i16(), op = in.i16();
      // A block never captured has no bytes yet.
      putimage(px, py, b.size ? b.bytes.get() : nullptr, op);
      break;
    }
    case 16: {
      // A caller may scribble on the pixels of a block (never its header) before stamping it.
      Block& b = blocks[in.byte() & 1];
      const unsigned at = static_cast<unsigned>(in.i16()) & 0xFFFF;
      const std::uint8_t v = in.byte();
      if (b.size > 4) b.bytes[4 + at % (b.size - 4)] = v;
      break;
    }
    case 17: {
      const int font = in.i16(), direction = in.i16();
      settextstyle(font, direction, in.i16());
      break;
    }
    case 18: {
      const int h = in.i16();
      settextjustify(h, in.i16());
      break;
    }
    case 19: {
      const int tx = in.i16(), ty = in.i16();
      outtextxy(tx, ty, text(in).c_str());
      break;
    }
    case 20: {
      const std::string s = text(in);
      const int w = textwidth(s.c_str()), h = textheight(s.c_str());
      if (w < 0) fail("negative textwidth", w);
      if (h < 0) fail("negative textheight", h);
      break;
    }
  }
}

void check(const Surface& s) {
  // Eight pixels at a time: any colour number above 15 has a bit set in a high nibble.
  for (int i = 0; i < kWidth * kHeight; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0xF0F0F0F0F0F0F0F0u)
      for (int k = i; k < i + 8; ++k)
        if (s.data()[k] > 15) fail("pixel outside 0-15 at offset", k);
  }
  for (int n = 0; n < kRegisters; ++n) {
    const Rgb6 c = s.reg(n);
    if (c.r > 63 || c.g > 63 || c.b > 63) fail("register intensity above 63 in register", n);
  }
  const DrawState& st = s.state();
  if (st.colour < 0 || st.colour > 15) fail("drawing colour outside 0-15", st.colour);
  if (st.fill_colour < 0 || st.fill_colour > 15) fail("fill colour outside 0-15", st.fill_colour);
  if (st.thickness != 1 && st.thickness != 3) fail("line thickness not 1 or 3", st.thickness);
  if (st.font != 0 && st.font != 3 && st.font != 8 && st.font != 10) fail("unknown font kept", st.font);
  if (st.char_size < 1 || st.char_size > 10) fail("text size outside 1-10", st.char_size);
  if (st.hjust < 0 || st.hjust > 2) fail("horizontal justification outside 0-2", st.hjust);
  if (st.vjust < 0 || st.vjust > 2) fail("vertical justification outside 0-2", st.vjust);
}

Context& context() {
  static NullBackend backend;
  static Context ctx(&backend);  // fonts load once and stay, as in the program
  static ScopedContext scope(ctx);
  return ctx;
}

}  // namespace
}  // namespace flagshow

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flagshow;
  Context& ctx = context();
  static const Surface fresh;
  ctx.surface = fresh;
  ctx.rand_state = 1;
  int driver = 0, mode = 0;
  initgraph(&driver, &mode, " ");

  Reader in(data, size);
  Block blocks[2];
  for (int i = 0; i < kMaxCalls && !in.empty(); ++i) run_call(in, blocks);
  check(ctx.surface);
  return 0;
}
