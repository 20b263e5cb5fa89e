// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pixels.h"

#include <bit>
#include <cstring>

namespace flagshow {

// Keeps the channel's top bits and moves them to the mask's place: for mask 0xF800, 255 becomes
// 31, then 0xF800.
std::uint32_t PixelMasks::pack(Rgb8 c) const {
  auto channel = [](std::uint8_t v, std::uint32_t mask) {
    return (static_cast<std::uint32_t>(v) >> std::max(0, 8 - std::popcount(mask))) << std::countr_zero(mask);
  };
  return channel(c.r, red) | channel(c.g, green) | channel(c.b, blue);
}

namespace {

// PixelMasks::pack with its shifts worked out once, for channels of 0 to 255.
struct Packer {
  explicit Packer(const PixelMasks& m) {
    const std::uint32_t masks[3] = {m.red, m.green, m.blue};
    for (int i = 0; i < 3; ++i) {
      drop[i] = std::max(0, 8 - std::popcount(masks[i]));
      shift[i] = std::countr_zero(masks[i]);
    }
  }
  std::uint32_t operator()(int r, int g, int b) const {
    return static_cast<std::uint32_t>(r) >> drop[0] << shift[0] |
           static_cast<std::uint32_t>(g) >> drop[1] << shift[1] |
           static_cast<std::uint32_t>(b) >> drop[2] << shift[2];
  }
  int drop[3], shift[3];
};

}  // namespace

void ScaledPicture::Axis::map(int size, int at, int n, int picture) {
  src.assign(static_cast<std::size_t>(size), -1);
  span.assign(static_cast<std::size_t>(size), 1);
  mix.assign(static_cast<std::size_t>(size), 0);
  for (int i = 0; i < n; ++i) {
    const int out = at + i;
    if (out < 0 || out >= size) continue;
    // Enlarged: the pixel under the centre; made smaller: all those under it.
    int lo = std::min(picture - 1, static_cast<int>((2LL * i + 1) * picture / (2LL * n))), hi = lo + 1;
    if (n < picture) {
      lo = static_cast<int>(1LL * i * picture / n);
      hi = std::max(lo + 1, static_cast<int>((i + 1LL) * picture / n));
    }
    src[out] = lo;
    span[out] = hi - lo;
  }
  index(size, at, n, picture);
}

// Positions in the enlarged picture are fixed-point numbers with 16 bits of fraction: image pixel
// i's centre falls at (i + 1/2) * big / n there, less the half pixel to the enlarged pixels'
// centres, the step rounded down and its first half rounded, as SDL computes them; before the
// first centre and past the last, the edge pixel alone. The weight is the fraction's top 7 bits.
void ScaledPicture::Axis::map_filtered(int size, int at, int n, int picture, int whole) {
  src.assign(static_cast<std::size_t>(size), -1);
  span.assign(static_cast<std::size_t>(size), 1);
  mix.assign(static_cast<std::size_t>(size), 0);
  const std::int64_t big = std::int64_t{picture} * whole;
  const std::int64_t step = (big << 16) / n;
  std::int64_t pos = (step + 1) / 2 - (1 << 15);
  for (int i = 0; i < n; ++i, pos += step) {
    const int out = at + i;
    if (out < 0 || out >= size) continue;
    std::int64_t e = pos >> 16;
    int weight = static_cast<int>((pos >> 9) & 127);
    if (pos < 0 || e > big - 2) {
      e = pos < 0 ? 0 : big - 1;
      weight = 0;
    }
    // Two enlarged pixels of one picture pixel mix to that pixel's colour.
    src[out] = static_cast<int>(e / whole);
    if (weight != 0 && (e + 1) / whole != e / whole) {
      span[out] = 2;
      mix[out] = weight;
    }
  }
  index(size, at, n, picture);
}

void ScaledPicture::Axis::index(int size, int at, int n, int picture) {
  first.assign(static_cast<std::size_t>(picture) + 1, 0);
  end.assign(static_cast<std::size_t>(picture) + 1, 0);
  int next_first = 0, next_end = 0;
  const int past = std::clamp(at + n, 0, size);
  for (int out = std::clamp(at, 0, size); out < past; ++out) {
    const int lo = src[out], hi = lo + span[out];
    while (next_first < hi) first[next_first++] = out;
    while (next_end <= lo) end[next_end++] = out;
  }
  while (next_first <= picture) first[next_first++] = past;
  while (next_end <= picture) end[next_end++] = past;
}

void ScaledPicture::place(int w, int h, const Area& dst) {
  x_.map(w, dst.x, dst.w, kWidth);
  y_.map(h, dst.y, dst.h, kHeight);
  filtered_ = false;
}

void ScaledPicture::place_filtered(int w, int h, const Area& dst, int whole) {
  whole = std::max(1, whole);
  x_.map_filtered(w, dst.x, dst.w, kWidth, whole);
  y_.map_filtered(h, dst.y, dst.h, kHeight, whole);
  filtered_ = true;
}

Area ScaledPicture::draw(const std::uint8_t* pixels, const std::array<Rgb6, kColours>& palette,
                         const PixelMasks& masks, const Area& r, std::uint8_t* image,
                         std::ptrdiff_t stride) const {
  const int x0 = x_.first[r.x], x1 = x_.end[r.x + r.w], y0 = y_.first[r.y], y1 = y_.end[r.y + r.h];
  if (x0 >= x1 || y0 >= y1) return Area{};
  const std::array<Rgb8, kColours> rgb = to8bit(palette);
  std::array<std::uint32_t, kColours> colour{};
  for (int c = 0; c < kColours; ++c) colour[c] = masks.pack(rgb[c]);
  // The average of the picture's pixels under an image pixel that shows several.
  auto average = [&](int x, int y) {
    unsigned r8 = 0, g8 = 0, b8 = 0;
    for (int sy = y_.src[y]; sy < y_.src[y] + y_.span[y]; ++sy)
      for (int sx = x_.src[x]; sx < x_.src[x] + x_.span[x]; ++sx) {
        const Rgb8 c = rgb[pixels[sy * kWidth + sx] & 15];
        r8 += c.r, g8 += c.g, b8 += c.b;
      }
    const unsigned n = static_cast<unsigned>(x_.span[x] * y_.span[y]);
    return masks.pack(Rgb8{static_cast<std::uint8_t>(r8 / n), static_cast<std::uint8_t>(g8 / n),
                           static_cast<std::uint8_t>(b8 / n)});
  };
  // Filtered: the picture columns the image columns take, mixed down first (each channel times
  // 128), then across, then shifted back by 14 bits, truncated. A column of one picture column
  // takes that column's mix down as it is.
  const int c0 = x_.src[x0], c1 = x_.src[x1 - 1] + x_.span[x1 - 1];
  std::array<int, 3 * kWidth> down{};
  std::array<std::uint32_t, kWidth> solid{};
  const Packer pack(masks);
  auto filter = [&](int y, std::uint32_t* out) {
    const std::uint8_t* top = pixels + y_.src[y] * kWidth;
    const std::uint8_t* bottom = top + (y_.span[y] - 1) * kWidth;
    const int b = y_.mix[y], t = 128 - b;
    if (b == 0) {  // one picture row
      for (int c = c0; c < c1; ++c) {
        const Rgb8 p = rgb[top[c] & 15];
        int* d = &down[3 * (c - c0)];
        d[0] = p.r * 128, d[1] = p.g * 128, d[2] = p.b * 128;
        solid[c - c0] = colour[top[c] & 15];
      }
    } else {
      for (int c = c0; c < c1; ++c) {
        const Rgb8 p = rgb[top[c] & 15], q = rgb[bottom[c] & 15];
        int* d = &down[3 * (c - c0)];
        d[0] = p.r * t + q.r * b, d[1] = p.g * t + q.g * b, d[2] = p.b * t + q.b * b;
        solid[c - c0] = pack(d[0] >> 7, d[1] >> 7, d[2] >> 7);
      }
    }
    for (int x = x0; x < x1; ++x) {
      const int at = x_.src[x] - c0;
      if (x_.span[x] == 1) {
        out[x] = solid[at];
        continue;
      }
      const int* d = &down[3 * at];
      const int right = x_.mix[x], left = 128 - right;
      out[x] = pack((d[0] * left + d[3] * right) >> 14, (d[1] * left + d[4] * right) >> 14,
                    (d[2] * left + d[5] * right) >> 14);
    }
  };
  for (int y = y0; y < y1; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(image + y * stride);
    if (y > y0 && y_.same(y, y - 1)) {  // the row above again
      std::memcpy(out + x0, image + (y - 1) * stride + x0 * 4, static_cast<std::size_t>(x1 - x0) * 4);
      continue;
    }
    if (filtered_) {
      filter(y, out);
      continue;
    }
    const std::uint8_t* in = pixels + y_.src[y] * kWidth;
    for (int x = x0; x < x1; ++x)
      out[x] = x_.span[x] == 1 && y_.span[y] == 1 ? colour[in[x_.src[x]] & 15] : average(x, y);
  }
  return Area{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace flagshow
