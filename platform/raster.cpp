// SPDX-License-Identifier: GPL-2.0-or-later
// Raster: bars, lines, circles, sectors, polygons, flood fill and image blocks on a Surface.
//
// Each routine clips to the surface itself and does work bounded by what is visible, however far
// off the surface its arguments lie: lines clip their step range analytically, circles walk only
// the offsets that reach the surface, and the fills loop over visible rows only.
#include "platform/raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/divide.h"

namespace flagshow::raster {

namespace {

using i64 = std::int64_t;
__extension__ using i128 = __int128;  // exact products of two 33-bit values in the line clipper

std::uint8_t colour_byte(int colour) {
  return static_cast<std::uint8_t>(colour & 15);
}

// Eight pixels at a time, as one little-endian word: byte i of the word is pixel i.
static_assert(std::endian::native == std::endian::little);
constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u, kLow7 = 0x7f7f7f7f7f7f7f7fu;

std::uint64_t load8(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Sets n bytes to c. Short runs use word stores, the last one overlapping: a memset of a length
// the compiler knows to be short is inlined as a string instruction whose start-up cost outweighs
// such a run.
void fill_bytes(std::uint8_t* p, std::size_t n, std::uint8_t c) {
  if (n >= 128) {
    std::memset(p, c, n);
    return;
  }
  if (n < 8) {
    for (std::size_t k = 0; k < n; ++k) p[k] = c;
    return;
  }
  const std::uint64_t w = c * kOnes;
  for (std::size_t k = 0; k + 8 < n; k += 8) std::memcpy(p + k, &w, 8);
  std::memcpy(p + n - 8, &w, 8);
}

i64 floor_sqrt(i64 v) {
  if (v <= 0) return 0;
  i64 s = static_cast<i64>(std::sqrt(static_cast<double>(v)));
  while (s > 0 && s * s > v) --s;
  while ((s + 1) * (s + 1) <= v) ++s;
  return s;
}

// Nearest integer to sqrt(v) (never a tie: sqrt of an integer is not a half-integer); -1 for v < 0.
i64 round_sqrt(i64 v) {
  if (v < 0) return -1;
  const i64 s = floor_sqrt(v);
  return v - s * s > s ? s + 1 : s;
}

// Narrows [lo, hi] to the steps i at which c0 + step * i lies in [0, limit).
void clip_steps(i64 c0, int step, i64 limit, i64& lo, i64& hi) {
  lo = std::max<i64>(lo, step > 0 ? -c0 : c0 - (limit - 1));
  hi = std::min<i64>(hi, step > 0 ? limit - 1 - c0 : c0);
}

// --- Lines -------------------------------------------------------------------------------------

// Bresenham from (x0, y0) to (x1, y1), one pixel thick. Along the major axis step i (0..n) lights
// minor offset q(i) = floor((2 i d + n) / 2n), the nearest row (or column) to the true line, ties
// rounding away from the start; this is the classic error-term walk in closed form. The steps
// whose pixel lies on the surface form one interval, found exactly, and only that interval is
// walked, so a line reaching far off the surface costs only its visible part. It is drawn into
// `rows` rows of the surface from `pixels` on, its y counted from the first of them, and clipped
// to them.
[[gnu::always_inline]] inline void band_line(std::uint8_t* pixels, i64 rows, i64 x0, i64 y0, i64 x1, i64 y1,
                                             std::uint8_t c) {
  const i64 dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const bool x_major = dx >= dy;
  const i64 n = x_major ? dx : dy, d = x_major ? dy : dx;
  const i64 m0 = x_major ? x0 : y0, k0 = x_major ? y0 : x0;
  const int sm = (x_major ? x1 >= x0 : y1 >= y0) ? 1 : -1;
  const int sk = (x_major ? y1 >= y0 : x1 >= x0) ? 1 : -1;

  i64 lo = 0, hi = n;  // the steps to walk
  i64 q = 0, r = n;    // q(lo) and the remainder of its division
  const bool ends_on_surface =
      x0 >= 0 && x0 < kWidth && y0 >= 0 && y0 < rows && x1 >= 0 && x1 < kWidth && y1 >= 0 && y1 < rows;
  if (!ends_on_surface) {
    const i64 m_limit = x_major ? kWidth : rows, k_limit = x_major ? rows : kWidth;
    clip_steps(m0, sm, m_limit, lo, hi);
    // q(i) rises from 0 to d; keep the steps whose q lies in [qlo, qhi].
    const i64 qlo = sk > 0 ? -k0 : k0 - (k_limit - 1), qhi = sk > 0 ? k_limit - 1 - k0 : k0;
    if (qhi < 0 || qlo > d) return;
    if (n > 0 && d > 0) {
      if (qlo > 0) lo = std::max<i64>(lo, static_cast<i64>(ceil_div(i128{2} * n * qlo - n, i128{2} * d)));
      if (qhi < d)
        hi = std::min<i64>(hi, static_cast<i64>(ceil_div(i128{2} * n * (qhi + 1) - n, i128{2} * d) - 1));
    }
    if (lo > hi) return;
    if (n > 0) {
      const i128 num = i128{2} * lo * d + n;
      q = static_cast<i64>(num / (i128{2} * n));
      r = static_cast<i64>(num % (i128{2} * n));
    }
  }

  const i64 m = m0 + sm * lo, k = k0 + sk * q;
  std::uint8_t* p = pixels + (x_major ? k * kWidth + m : m * kWidth + k);
  const std::ptrdiff_t major_step = x_major ? sm : sm * kWidth, minor_step = x_major ? sk * kWidth : sk;
  for (i64 i = lo;; ++i) {
    *p = c;
    if (i == hi) break;
    p += major_step;
    r += 2 * d;
    if (r >= 2 * n) {
      r -= 2 * n;
      p += minor_step;
    }
  }
}

// On the surface, its rows marked written.
void thin_line(Surface& s, i64 x0, i64 y0, i64 x1, i64 y1, std::uint8_t c) {
  band_line(s.write_rows(std::min(y0, y1), std::max(y0, y1)), kHeight, x0, y0, x1, y1, c);
}

// Thickness 3 is three one-pixel lines, offset by one pixel either side across the major axis.
void any_line(Surface& s, i64 x0, i64 y0, i64 x1, i64 y1, std::uint8_t c, int thickness) {
  thin_line(s, x0, y0, x1, y1, c);
  if (thickness != 3) return;
  const bool x_major = std::abs(x1 - x0) >= std::abs(y1 - y0);
  for (const int d : {-1, 1}) {
    if (x_major)
      thin_line(s, x0, y0 + d, x1, y1 + d, c);
    else
      thin_line(s, x0 + d, y0, x1 + d, y1, c);
  }
}

// --- Circles -----------------------------------------------------------------------------------

// A circle of radius r is traced as in the midpoint algorithm: over each offset t along an axis,
// up to the 45-degree point, the outline is the pixel at distance h(t) = round(sqrt(r^2 - t^2))
// across it, in all eight octants. `octant_end` is the last t with t <= h(t).
struct Round {
  i64 r;
  i64 h(i64 t) const { return round_sqrt(r * r - t * t); }
  i64 octant_end() const {
    i64 a = static_cast<i64>(static_cast<double>(r) * 0.70710678118654752);
    while (a > 0 && a > h(a)) --a;
    while (a + 1 <= h(a + 1)) ++a;
    return a;
  }
};

// h(t), or the disc's half-width on row offset t, for t mostly rising one at a time: a step of one
// moves the previous value down to the new one instead of taking a square root.
class Heights {
 public:
  explicit Heights(i64 r) : c_{r}, a_(c_.octant_end()), small_(r < (i64{1} << 29)) {}
  i64 octant_end() const { return a_; }

  // round(sqrt(r^2 - t^2)): the largest h with (2h - 1)^2 < 4 (r^2 - t^2).
  i64 h(i64 t) {
    if (t == t_ + 1 && small_) {
      const i64 v4 = 4 * (c_.r * c_.r - t * t);
      while (h_ > 0 && (2 * h_ - 1) * (2 * h_ - 1) > v4) --h_;
    } else {
      h_ = c_.h(t);
    }
    t_ = t;
    return h_;
  }

  // Half-width of the filled disc on row offset t >= 0: the outline's outermost pixel on that row.
  // Up to the 45-degree point it is h(t); past it, the largest u with h(u) >= t, which is
  // u^2 <= r^2 - t^2 + t - 1.
  i64 half_width(i64 t) {
    if (t <= a_) return h(t);
    const i64 v = c_.r * c_.r - t * t + t - 1;
    if (t == w_t_ + 1 && small_) {
      while (w_ > 0 && w_ * w_ > v) --w_;
    } else {
      w_ = floor_sqrt(v);
    }
    w_t_ = t;
    return w_;
  }

 private:
  Round c_;
  i64 a_;
  bool small_;  // 4 r^2 fits in 64 bits, so the stepping is exact
  i64 t_ = -2, h_ = 0, w_t_ = -2, w_ = 0;
};

// Calls f(t) in rising order for every t in [0, a] with c + t or c - t in [0, limit): at most
// 2 * limit calls, however large a and c are.
template <class F>
void for_visible_offsets(i64 c, i64 limit, i64 a, F f) {
  i64 lo1 = std::max<i64>(0, -c), hi1 = std::min<i64>(a, limit - 1 - c);
  i64 lo2 = std::max<i64>(0, c - (limit - 1)), hi2 = std::min<i64>(a, c);
  if (lo2 < lo1) {
    std::swap(lo1, lo2);
    std::swap(hi1, hi2);
  }
  if (lo2 <= hi1 + 1) hi1 = std::max(hi1, hi2), lo2 = 1, hi2 = 0;  // overlapping: one run
  for (i64 t = lo1; t <= hi1; ++t) f(t);
  for (i64 t = lo2; t <= hi2; ++t) f(t);
}

void put(Surface& s, i64 x, i64 y, std::uint8_t c) {
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) s.put(static_cast<int>(x), static_cast<int>(y), c);
}

// Every outline pixel (x, y) of the circle, as offsets (u, v) = (x - cx, cy - y), passed to plot.
template <class Plot>
void trace_circle(i64 cx, i64 cy, i64 r, Plot plot) {
  if (r < 0) return;
  Heights c(r);
  const i64 a = c.octant_end();
  // Columns near the vertical axis: pixels (+-t, +-h(t)).
  for_visible_offsets(cx, kWidth, a, [&](i64 t) {
    const i64 h = c.h(t);
    plot(t, h), plot(-t, h), plot(t, -h), plot(-t, -h);
  });
  // Rows near the horizontal axis: pixels (+-h(t), +-t).
  for_visible_offsets(cy, kHeight, a, [&](i64 t) {
    const i64 h = c.h(t);
    plot(h, t), plot(-h, t), plot(h, -t), plot(-h, -t);
  });
}

void circle_outline(Surface& s, i64 cx, i64 cy, i64 r, std::uint8_t c) {
  if (r < 0) return;
  if (cx - r < 0 || cx + r >= kWidth || cy - r < 0 || cy + r >= kHeight) {
    trace_circle(cx, cy, r, [&](i64 u, i64 v) { put(s, cx + u, cy - v, c); });
    return;
  }
  // Wholly on the surface: one walk over the octant, eight pixels per step, no clipping.
  Heights hs(r);
  std::uint8_t* centre = s.write_rows(cy - r, cy + r) + cy * kWidth + cx;
  for (i64 t = 0, a = hs.octant_end(); t <= a; ++t) {
    const i64 h = hs.h(t);
    centre[t + h * kWidth] = c, centre[-t + h * kWidth] = c, centre[t - h * kWidth] = c,
                   centre[-t - h * kWidth] = c;
    centre[h + t * kWidth] = c, centre[-h + t * kWidth] = c, centre[h - t * kWidth] = c,
                   centre[-h - t * kWidth] = c;
  }
}

// --- Sectors -----------------------------------------------------------------------------------

// The angles from a0 anticlockwise to a1, as offsets (u, v) with v pointing up. A sector of 180
// degrees or less is the intersection of two half-planes; a larger one is everything outside the
// open sector that remains.
struct Sector {
  double c0, s0, c1, s1;  // unit directions of the start and end rays
  bool full = false, reflex = false;

  static constexpr double kEps = 1e-9;

  Sector(int a0, int a1) {
    const i64 span = static_cast<i64>(a1) - a0;
    const i64 mod = ((span % 360) + 360) % 360;
    full = span != 0 && mod == 0;
    reflex = mod > 180;
    const double pi = 3.14159265358979323846;
    const double r0 = static_cast<double>(a0 % 360) * pi / 180, r1 = static_cast<double>(a1 % 360) * pi / 180;
    c0 = std::cos(r0), s0 = std::sin(r0), c1 = std::cos(r1), s1 = std::sin(r1);
  }

  // cross(d0, p) >= 0: p lies anticlockwise of the start ray; cross(d1, p) <= 0: clockwise of the end.
  double after_start(double u, double v) const { return c0 * v - s0 * u; }
  double before_end(double u, double v) const { return s1 * u - c1 * v; }

  bool contains(i64 u, i64 v) const {
    if (full) return true;
    const double x = static_cast<double>(u), y = static_cast<double>(v);
    if (!reflex) return after_start(x, y) >= -kEps && before_end(x, y) >= -kEps;
    return !(after_start(x, y) < -kEps && before_end(x, y) < -kEps);
  }

  // Narrows [lo, hi] to the integers u with alpha * u + beta >= bias.
  static void keep(double alpha, double beta, double bias, i64& lo, i64& hi) {
    if (std::abs(alpha) < 1e-12) {
      if (beta < bias) lo = hi + 1;
      return;
    }
    const double b =
        std::clamp((bias - beta) / alpha, static_cast<double>(lo) - 1, static_cast<double>(hi) + 1);
    if (alpha > 0)
      lo = std::max(lo, static_cast<i64>(std::ceil(b)));
    else
      hi = std::min(hi, static_cast<i64>(std::floor(b)));
  }

  // Calls f(ulo, uhi) for the runs of [lo, hi] on row offset v that lie in the sector.
  template <class F>
  void row_runs(i64 v, i64 lo, i64 hi, F f) const {
    const double y = static_cast<double>(v);
    if (full) return f(lo, hi);
    if (!reflex) {  // after_start >= 0 and before_end >= 0, both linear in u
      keep(-s0, c0 * y, -kEps, lo, hi);
      keep(s1, -c1 * y, -kEps, lo, hi);
      if (lo <= hi) f(lo, hi);
      return;
    }
    // Remove the open complement: after_start < 0 and before_end < 0.
    i64 clo = lo, chi = hi;
    keep(s0, -c0 * y, kEps * 2, clo, chi);
    keep(-s1, c1 * y, kEps * 2, clo, chi);
    if (clo > chi) return f(lo, hi);
    if (lo <= clo - 1) f(lo, clo - 1);
    if (chi + 1 <= hi) f(chi + 1, hi);
  }
};

void fill_run(Surface& s, i64 y, i64 x0, i64 x1, std::uint8_t c) {
  x0 = std::max<i64>(x0, 0), x1 = std::min<i64>(x1, kWidth - 1);
  if (x0 <= x1) fill_bytes(s.write_row(static_cast<int>(y)) + x0, static_cast<std::size_t>(x1 - x0 + 1), c);
}

// Fills every pixel of the disc of radius r inside the sector, row by row from the centre out.
void fill_sector(Surface& s, i64 cx, i64 cy, i64 r, const Sector& sec, std::uint8_t c) {
  Heights disc(r);
  auto row = [&](i64 v, i64 w) {
    const i64 y = cy - v;
    if (y < 0 || y >= kHeight) return;
    const i64 lo = std::max<i64>(-w, -cx), hi = std::min<i64>(w, kWidth - 1 - cx);
    if (lo <= hi) sec.row_runs(v, lo, hi, [&](i64 ulo, i64 uhi) { fill_run(s, y, cx + ulo, cx + uhi, c); });
  };
  for_visible_offsets(cy, kHeight, r, [&](i64 t) {
    const i64 w = disc.half_width(t);
    row(t, w);
    if (t != 0) row(-t, w);
  });
}

i64 round_to_i64(double v) {
  return static_cast<i64>(std::llround(v));
}

// --- Polygons ----------------------------------------------------------------------------------

// One polygon edge crossing the rows [y_top, y_end) (pixel centres), with x at row y given by
// x_top + (y - y_top) * slope.
struct Edge {
  i64 y_top, y_end;
  double x_top, slope;
};

// --- Flood fill --------------------------------------------------------------------------------

// While a flood fill runs, the pixels it has filled carry this bit on top of their colour number,
// so "already filled" and "border" are told apart whatever the fill and border colours are. The
// bit is cleared over the filled rectangle before the fill returns.
constexpr std::uint8_t kFilled = 0x80;

// 0x80 in every byte of w that stops a fill: the border colour (border8 holds it in every byte) or
// a pixel already filled; 0 elsewhere. Exact per byte, with no borrows between bytes.
std::uint64_t stops(std::uint64_t w, std::uint64_t border8) {
  const std::uint64_t t = w ^ border8;
  return (~(((t & kLow7) + kLow7) | t) | w) & kHigh;
}

// Pixel scans over one row of a fill. Each keeps to [0, kWidth) of that row.
struct FillRow {
  const std::uint8_t* row;
  std::uint8_t border;
  std::uint64_t border8;

  bool open(int i) const { return row[i] != border && !(row[i] & kFilled); }
  // From open pixel i, the first pixel right of it that stops the fill (kWidth if none).
  int run_end(int i) const {
    for (++i; i + 8 <= kWidth; i += 8)
      if (const std::uint64_t m = stops(load8(row + i), border8)) return i + std::countr_zero(m) / 8;
    while (i < kWidth && open(i)) ++i;
    return i;
  }
  // From open pixel i, the leftmost pixel of its open run.
  int run_start(int i) const {
    for (; i >= 8; i -= 8)
      if (const std::uint64_t m = stops(load8(row + i - 8), border8))
        return i - 8 + (63 - std::countl_zero(m)) / 8 + 1;
    while (i > 0 && open(i - 1)) --i;
    return i;
  }
  // The first open pixel in [i, last], or last + 1.
  int next_open(int i, int last) const {
    for (; i + 8 <= last + 1; i += 8)
      if (const std::uint64_t m = ~stops(load8(row + i), border8) & kHigh) return i + std::countr_zero(m) / 8;
    while (i <= last && !open(i)) ++i;
    return i;
  }
};

struct Span {
  std::int16_t y, l, r;  // filled run [l, r] on row y
  std::int8_t dir;       // the row it was reached from is y - dir (0 for the seed)
  std::int16_t pl, pr;   // the parent run, already scanned
};

}  // namespace

// --- Public routines ---------------------------------------------------------------------------

void bar(Surface& s, int left, int top, int right, int bottom, int colour) {
  const int l = std::max(std::min(left, right), 0), r = std::min(std::max(left, right), kWidth - 1);
  const int t = std::max(std::min(top, bottom), 0), b = std::min(std::max(top, bottom), kHeight - 1);
  if (l > r) return;
  const std::uint8_t c = colour_byte(colour);
  std::uint8_t* p = s.write_rows(t, b);
  if (l == 0 && r == kWidth - 1) {  // whole rows are one block
    if (t <= b) std::memset(p + t * kWidth, c, static_cast<std::size_t>(b - t + 1) * kWidth);
    return;
  }
  for (int y = t; y <= b; ++y) std::memset(p + y * kWidth + l, c, static_cast<std::size_t>(r - l + 1));
}

void line(Surface& s, int x0, int y0, int x1, int y1, int colour, int thickness) {
  any_line(s, x0, y0, x1, y1, colour_byte(colour), thickness);
}

Band band(Surface& s, long long top, long long bottom) {
  const i64 t = std::max<i64>(top, 0), b = std::min<i64>(bottom, kHeight - 1);
  if (t > b) return Band{};
  return Band{s.write_rows(t, b) + t * kWidth, static_cast<int>(t), static_cast<int>(b - t + 1)};
}

void line(const Band& b, int x0, int y0, int x1, int y1, int colour) {
  if (b.rows > 0) band_line(b.pixels, b.rows, x0, i64{y0} - b.top, x1, i64{y1} - b.top, colour_byte(colour));
}

void rectangle(Surface& s, int left, int top, int right, int bottom, int colour, int thickness) {
  line(s, left, top, right, top, colour, thickness);
  line(s, right, top, right, bottom, colour, thickness);
  line(s, right, bottom, left, bottom, colour, thickness);
  line(s, left, bottom, left, top, colour, thickness);
}

// Thickness 3 is the circles of radius r - 1, r and r + 1.
void circle(Surface& s, int cx, int cy, int r, int colour, int thickness) {
  const std::uint8_t c = colour_byte(colour);
  circle_outline(s, cx, cy, r, c);
  if (thickness == 3) {
    if (r > 0) circle_outline(s, cx, cy, i64{r} - 1, c);
    circle_outline(s, cx, cy, i64{r} + 1, c);
  }
}

// The sector runs anticlockwise from a0 to a1, taken modulo 360; when a1 - a0 is a non-zero
// multiple of 360 it is the whole disc, which is outlined by the circle alone.
void pieslice(Surface& s, int cx, int cy, int a0, int a1, int r, int outline, int fill, int thickness) {
  if (r < 0) return;
  const Sector sec(a0, a1);
  const bool empty = !sec.full && static_cast<i64>(a1) == a0;
  if (!empty) fill_sector(s, cx, cy, r, sec, colour_byte(fill));

  const std::uint8_t c = colour_byte(outline);
  for (i64 rr = (thickness == 3 ? i64{r} - 1 : r); rr <= (thickness == 3 ? i64{r} + 1 : r); ++rr) {
    if (rr < 0) continue;
    trace_circle(cx, cy, rr, [&](i64 u, i64 v) {
      if (sec.contains(u, v)) put(s, cx + u, cy - v, c);
    });
  }
  if (sec.full) return;
  const double rd = static_cast<double>(r);
  const i64 ex0 = cx + round_to_i64(rd * sec.c0), ey0 = cy - round_to_i64(rd * sec.s0);
  const i64 ex1 = cx + round_to_i64(rd * sec.c1), ey1 = cy - round_to_i64(rd * sec.s1);
  any_line(s, cx, cy, ex0, ey0, c, thickness);
  any_line(s, cx, cy, ex1, ey1, c, thickness);
}

void drawpoly(Surface& s, int n, const std::int16_t* pts, int colour, int thickness) {
  if (n <= 0 || !pts) return;
  if (n == 1) {
    line(s, pts[0], pts[1], pts[0], pts[1], colour, thickness);
    return;
  }
  for (int i = 0; i + 1 < n; ++i)
    line(s, pts[2 * i], pts[2 * i + 1], pts[2 * i + 2], pts[2 * i + 3], colour, thickness);
}

// Even-odd scanline fill: a pixel is filled when its centre lies inside the polygon, found from
// the crossings of each row with the edges (each edge owns its rows half-open, top included).
// The outline is drawn over the fill afterwards.
void fillpoly(Surface& s, int n, const std::int16_t* pts, int outline, int fill, int thickness) {
  if (n <= 0 || !pts) return;
  std::vector<Edge> edges;
  edges.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    i64 xa = pts[2 * i], ya = pts[2 * i + 1], xb = pts[2 * j], yb = pts[2 * j + 1];
    if (ya == yb) continue;
    if (ya > yb) std::swap(xa, xb), std::swap(ya, yb);
    if (yb <= 0 || ya >= kHeight) continue;
    edges.push_back(
        {ya, yb, static_cast<double>(xa), static_cast<double>(xb - xa) / static_cast<double>(yb - ya)});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.y_top < q.y_top; });

  const std::uint8_t c = colour_byte(fill);
  std::vector<Edge> active;
  std::vector<double> xs;
  std::size_t next = 0;
  const i64 y_first = edges.empty() ? kHeight : std::max<i64>(edges.front().y_top, 0);
  for (i64 y = y_first; y < kHeight && (next < edges.size() || !active.empty()); ++y) {
    while (next < edges.size() && edges[next].y_top <= y) active.push_back(edges[next++]);
    std::erase_if(active, [y](const Edge& e) { return e.y_end <= y; });
    // The crossings of this row, in order (few per row: insertion sort).
    xs.clear();
    for (const Edge& e : active) {
      const double xc = e.x_top + static_cast<double>(y - e.y_top) * e.slope;
      xs.push_back(xc);
      for (std::size_t k = xs.size() - 1; k > 0 && xs[k - 1] > xc; --k) std::swap(xs[k - 1], xs[k]);
    }
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      const double l = std::clamp(std::ceil(xs[k]), -1.0, double{kWidth});
      const double r = std::clamp(std::floor(xs[k + 1]), -1.0, double{kWidth});
      fill_run(s, y, static_cast<i64>(l), static_cast<i64>(r), c);
    }
  }

  drawpoly(s, n, pts, outline, thickness);
  if (n > 1) line(s, pts[2 * (n - 1)], pts[2 * (n - 1) + 1], pts[0], pts[1], outline, thickness);
}

// Span fill: each work item is a run just filled; the rows above and below it are scanned for
// runs still to fill (the row it came from only beyond its parent run, which was scanned
// already). Filled runs on one row are separated by border pixels, so there are never more than
// kHeight * (kWidth + 1) / 2 of them: the work list is sized for that up front.
void floodfill(Surface& s, int x, int y, int border, int fill) {
  if (!Surface::inside(x, y)) return;
  const std::uint8_t b = colour_byte(border), mark = static_cast<std::uint8_t>(colour_byte(fill) | kFilled);
  auto at = [&](int row) { return FillRow{s.row(row), b, b * kOnes}; };
  if (!at(y).open(x)) return;

  std::vector<Span> work;
  work.reserve(static_cast<std::size_t>(kHeight) * (kWidth + 1) / 2);
  int min_y = y, max_y = y;

  // Fills the open run through (sx, sy) and queues it; returns the pixel just right of it.
  auto fill_from = [&](const FillRow& fr, int sx, int sy, int dir, int pl, int pr) {
    const int l = fr.run_start(sx), end = fr.run_end(sx);
    fill_bytes(s.write_row(sy) + l, static_cast<std::size_t>(end - l), mark);
    min_y = std::min(min_y, sy), max_y = std::max(max_y, sy);
    work.push_back({static_cast<std::int16_t>(sy), static_cast<std::int16_t>(l),
                    static_cast<std::int16_t>(end - 1), static_cast<std::int8_t>(dir),
                    static_cast<std::int16_t>(pl), static_cast<std::int16_t>(pr)});
    return end;
  };
  // Fills every open run that touches [l, r] on row sy.
  auto scan = [&](int sy, int l, int r, int dir, int pl, int pr) {
    if (sy < 0 || sy >= kHeight || l > r) return;
    const FillRow fr = at(sy);
    for (int i = fr.next_open(l, r); i <= r; i = fr.next_open(i, r)) i = fill_from(fr, i, sy, dir, pl, pr);
  };

  fill_from(at(y), x, y, 0, 0, -1);
  while (!work.empty()) {
    const Span sp = work.back();
    work.pop_back();
    if (sp.dir == 0) {
      scan(sp.y - 1, sp.l, sp.r, -1, sp.l, sp.r);
      scan(sp.y + 1, sp.l, sp.r, 1, sp.l, sp.r);
      continue;
    }
    scan(sp.y + sp.dir, sp.l, sp.r, sp.dir, sp.l, sp.r);
    scan(sp.y - sp.dir, sp.l, sp.pl - 1, -sp.dir, sp.l, sp.r);
    scan(sp.y - sp.dir, sp.pr + 1, sp.r, -sp.dir, sp.l, sp.r);
  }

  // Clear the marks, a word at a time over the rows the fill touched.
  static_assert(kWidth % 8 == 0);
  std::uint8_t* p = s.write_rows(min_y, max_y) + min_y * kWidth;
  const std::size_t n = static_cast<std::size_t>(max_y - min_y + 1) * kWidth;
  for (std::size_t k = 0; k < n; k += 8) {
    const std::uint64_t w = load8(p + k) & ~kHigh;
    std::memcpy(p + k, &w, 8);
  }
}

// --- Image blocks ------------------------------------------------------------------------------

namespace {

bool block_extent(int left, int top, int right, int bottom, int& w, int& h) {
  const i64 bw = std::abs(i64{right} - left) + 1, bh = std::abs(i64{bottom} - top) + 1;
  if (bw > kWidth || bh > kHeight) return false;
  w = static_cast<int>(bw), h = static_cast<int>(bh);
  return true;
}

}  // namespace

unsigned imagesize(int left, int top, int right, int bottom) {
  int w = 0, h = 0;
  if (!block_extent(left, top, right, bottom, w, h)) return 4;  // the header of an empty block
  return 4u + static_cast<unsigned>(w) * static_cast<unsigned>(h);
}

void getimage(const Surface& s, int left, int top, int right, int bottom, void* buf) {
  if (!buf) return;
  auto* out = static_cast<std::uint8_t*>(buf);
  int w = 0, h = 0;
  if (!block_extent(left, top, right, bottom, w, h)) {
    // A block larger than the surface is captured as an empty block: a header claiming
    // 65536 x 65536, which putimage refuses, so a stamp from it changes nothing.
    std::memset(out, 0xff, 4);
    return;
  }
  const int l = std::min(left, right), t = std::min(top, bottom);
  out[0] = static_cast<std::uint8_t>((w - 1) & 0xff), out[1] = static_cast<std::uint8_t>((w - 1) >> 8);
  out[2] = static_cast<std::uint8_t>((h - 1) & 0xff), out[3] = static_cast<std::uint8_t>((h - 1) >> 8);
  out += 4;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) *out++ = s.pixel(l + i, t + j);
}

void putimage(Surface& s, int left, int top, const void* buf, int op) {
  if (!buf) return;
  const auto* in = static_cast<const std::uint8_t*>(buf);
  const int w = (in[0] | (in[1] << 8)) + 1, h = (in[2] | (in[3] << 8)) + 1;
  if (w > kWidth || h > kHeight) return;  // no block of the surface is that large
  std::uint8_t* pixels = s.write_rows(top, i64{top} + h - 1);
  in += 4;
  for (int j = 0; j < h; ++j) {
    const i64 y = i64{top} + j;
    if (y < 0 || y >= kHeight) continue;
    std::uint8_t* row = pixels + y * kWidth;
    for (int i = 0; i < w; ++i) {
      const i64 xx = i64{left} + i;
      if (xx < 0 || xx >= kWidth) continue;
      const std::uint8_t src = in[j * w + i] & 15;
      std::uint8_t& dst = row[xx];
      switch (op) {
        case 1:
          dst = static_cast<std::uint8_t>(dst ^ src);
          break;
        case 2:
          dst = static_cast<std::uint8_t>(dst | src);
          break;
        case 3:
          dst = static_cast<std::uint8_t>(dst & src);
          break;
        case 4:
          dst = static_cast<std::uint8_t>(~src & 15);
          break;
        default:
          dst = src;
          break;
      }
    }
  }
}

}  // namespace flagshow::raster
