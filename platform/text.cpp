// SPDX-License-Identifier: GPL-2.0-or-later
// Text: Hershey stroked fonts, read by platform/hershey.h, and the built-in 8 x 8 font.
//
// All placement is done in 64-bit integers: glyph positions in font units, turned into pixels by
// one floor division, so the width a caller measures is the width that is drawn.
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "platform/divide.h"
#include "platform/files.h"
#include "platform/font8x8.h"
#include "platform/fontfile.h"
#include "platform/hershey.h"
#include "platform/raster.h"

namespace flagshow {
namespace {

using i64 = std::int64_t;

// The stroked faces: font number, file in the font folder, cap height in pixels per size step
// (cap_num / cap_den).
// A heavy face is drawn with a square pen as wide as one font unit, which closes the gaps between
// its parallel strokes at large sizes.
struct Face {
  int font;
  const char* file;
  int cap_num, cap_den;
  bool heavy;
};
constexpr std::array<Face, 3> kFaces{
    {{3, "futural", 28, 5, false}, {8, "timesr", 28, 5, false}, {10, "timesrb", 41, 5, true}}};

constexpr int kFirst = 32, kLast = 126;  // the printable ASCII range every font covers
constexpr int kHersheyCap = 21;          // cap height of the Hershey fonts, for a font without 'H'
constexpr i64 kMaxUnits = i64{1} << 40;  // a width sum stops growing here, far past INT_MAX pixels

int saturate(i64 v) {
  return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX));
}
bool printable(unsigned char c) {
  return c >= kFirst && c <= kLast;
}

struct Metric {
  int shift = 0;    // added to glyph x so that no stroke lies left of the glyph's origin
  int advance = 0;  // 0: no glyph
};

struct Stroked {
  std::unique_ptr<HersheyFont> font;
  bool tried = false;
  int cap = kHersheyCap;
  int top = 0, bottom = 0;  // highest and lowest y of any glyph, font units, y up
  std::array<Metric, kLast + 1> metric{};

  void load(const std::string& folder, const std::string& file) {
    tried = true;
    // The bytes parsed are the ones checked: a file renamed over the path since cannot reach them.
    std::string data, why;
    const std::optional<std::string_view> builtin = folder.empty() ? builtin_font(file) : std::nullopt;
    const std::string path = builtin ? file : path_in(folder, file);
    if (builtin) data = *builtin;
    if (builtin ? !check_font_data(data, &why) : !read_font_file(path, &data, &why)) {
      std::fprintf(stderr, "flagshow: cannot use font %s: %s, using the built-in font\n", path.c_str(),
                   why.c_str());
      return;
    }
    font = std::make_unique<HersheyFont>(parse_hershey(data));
    int h_top = 0;
    for (int c = kFirst; c <= kLast; ++c) {
      const HersheyGlyph* g = &font->glyphs[c];
      int lo = 0, hi = -1;
      for (const auto& p : g->paths)
        for (const HersheyVertex v : p) {
          lo = std::min<int>(lo, v.x);
          hi = std::max<int>(hi, v.x);
          top = std::max<int>(top, v.y);
          bottom = std::min<int>(bottom, v.y);
          if (c == 'H') h_top = std::max<int>(h_top, v.y);
        }
      // A stroke at the right bearing would touch the next glyph, so the advance clears it.
      metric[c] = {-lo, std::max(g->width - lo, hi - lo + 1)};
      if (metric[c].advance <= 0) metric[c] = {};
    }
    if (h_top > 0) cap = h_top;
  }
};

// How one text is set: a stroked face at a scale, or the built-in font at whole multiples.
struct Style {
  const Stroked* face = nullptr;
  i64 num = 1, den = 1;  // stroked: pixels per font unit
  int pen = 0;           // stroked: extra pen pixels right of and below each stroke
  int cell = 1;          // built-in: pixels per glyph pixel

  i64 px(i64 units) const { return floor_div(units * num, den); }

  i64 width(std::string_view text) const {
    i64 sum = 0;
    for (unsigned char c : text) {
      if (!printable(c)) continue;
      sum += face ? face->metric[c].advance : 1;
      if (sum >= kMaxUnits) break;
    }
    return face ? ceil_div(sum * num, den) : sum * 8 * cell;
  }
  i64 height() const { return face ? px(face->cap) + 1 : 8 * cell; }
};

// The built-in font, each glyph pixel a cell x cell block, from column `left` and row `top`.
void draw_builtin(Surface& s, int cell, i64 left, i64 top, std::string_view text, int colour) {
  const i64 step = 8 * i64{cell};
  if (top >= kHeight || top + step <= 0) return;
  i64 col = left;
  for (unsigned char c : text) {
    if (!printable(c)) continue;
    if (col >= kWidth) break;
    if (col + step > 0) {
      const Glyph8x8& rows = glyph8x8(c);
      for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b) {
          if (!(rows[r] & (0x80 >> b))) continue;
          const int gx = static_cast<int>(col + b * cell), gy = static_cast<int>(top + r * cell);
          raster::bar(s, gx, gy, gx + cell - 1, gy + cell - 1, colour);
        }
    }
    col += step;
  }
}

// One stroked glyph whose x = 0 lies `units` font units right of column `left`, on the baseline
// row `base`: its paths as lines, each drawn once per pen offset (a single vertex is a dot).
void stroke_glyph(const raster::Band& band, const Style& style, const HersheyGlyph& g, i64 left, i64 units,
                  i64 base, int colour) {
  for (const auto& p : g.paths) {
    int px0 = 0, py0 = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const HersheyVertex v = p[i];
      const int px1 = static_cast<int>(left + style.px(units + v.x));
      const int py1 = static_cast<int>(base - style.px(v.y));
      if (i > 0 || p.size() == 1) {
        const int ax = i > 0 ? px0 : px1, ay = i > 0 ? py0 : py1;
        for (int dy = 0; dy <= style.pen; ++dy)
          for (int dx = 0; dx <= style.pen; ++dx)
            raster::line(band, ax + dx, ay + dy, px1 + dx, py1 + dy, colour);
      }
      px0 = px1;
      py0 = py1;
    }
  }
}

// A stroked text from column `left` on the baseline row `base`, drawing only the glyphs that
// reach the surface, into the rows between its highest and lowest strokes, marked once.
void draw_stroked(Surface& s, const Style& style, i64 left, i64 base, std::string_view text, int colour) {
  const Stroked& f = *style.face;
  if (base - style.px(f.top) >= kHeight || base - style.px(f.bottom) + style.pen < 0) return;
  const raster::Band band = raster::band(s, base - style.px(f.top), base - style.px(f.bottom) + style.pen);
  i64 pen = 0;  // font units from the start of the text
  for (unsigned char c : text) {
    if (!printable(c) || f.metric[c].advance == 0) continue;
    const Metric m = f.metric[c];
    if (left + style.px(pen) >= kWidth) break;
    if (left + style.px(pen + m.advance) >= 0)
      stroke_glyph(band, style, f.font->glyphs[c], left, pen + m.shift, base, colour);
    pen += m.advance;
    if (pen >= kMaxUnits) break;
  }
}

}  // namespace

struct Fonts::Impl {
  std::array<Stroked, kFaces.size()> faces;

  Stroked* stroked(const std::string& folder, int font) {
    for (std::size_t i = 0; i < kFaces.size(); ++i) {
      if (kFaces[i].font != font) continue;
      Stroked& f = faces[i];
      if (!f.tried) f.load(folder, std::string(kFaces[i].file) + ".jhf");
      return f.font ? &f : nullptr;
    }
    return nullptr;
  }

  Style style(const std::string& folder, const DrawState& st) {
    const int size = std::clamp(st.char_size, 1, 10);
    for (std::size_t i = 0; i < kFaces.size(); ++i) {
      if (kFaces[i].font != st.font) continue;
      Style s;
      if (const Stroked* f = stroked(folder, st.font)) {
        s.face = f;
        s.num = i64{size} * kFaces[i].cap_num;
        s.den = i64{kFaces[i].cap_den} * f->cap;
        // ceil(scale) - 1 keeps the pen inside the box: a vertex lies at least one unit left of it.
        if (kFaces[i].heavy) s.pen = static_cast<int>(ceil_div(s.num, s.den) - 1);
      }
      return s;  // a face that did not load: built-in font at size 1
    }
    Style s;
    s.cell = size;
    return s;
  }
};

Fonts::Fonts(std::string folder) : folder_(std::move(folder)), impl_(std::make_unique<Impl>()) {}
Fonts::~Fonts() = default;

int Fonts::text_width(const DrawState& st, std::string_view text) {
  return saturate(impl_->style(folder_, st).width(text));
}

int Fonts::text_height(const DrawState& st, std::string_view) {
  return saturate(impl_->style(folder_, st).height());
}

bool Fonts::stroked_available(int font) {
  return impl_->stroked(folder_, font) != nullptr;
}

void Fonts::draw_text(Surface& s, int x, int y, std::string_view text) {
  const DrawState& st = s.state();
  const Style style = impl_->style(folder_, st);
  const i64 w = style.width(text), h = style.height();
  const i64 left = st.hjust == 1 ? x - w / 2 : st.hjust == 2 ? x - w + 1 : x;
  const i64 top = st.vjust == 1 ? y - h / 2 : st.vjust == 0 ? y - h + 1 : y;
  if (style.face)
    draw_stroked(s, style, left, top + h - 1, text, st.colour);
  else
    draw_builtin(s, style.cell, left, top, text, st.colour);
}

}  // namespace flagshow
