// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/output/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace flagshow {
namespace {

// libpng's own handlers print to stderr; ours stay quiet and leave the message to the caller.
void quiet_error(png_structp png, png_const_charp) {
  // libpng requires its error handler not to return. The jump lands at encode's setjmp, which
  // makes that call return 1 and takes the clean-up branch.
  png_longjmp(png, 1);
}
void quiet_warning(png_structp, png_const_charp) {}

// Encodes `height` rows of `width` pixels of libpng colour type `type` to `f`; a palette-indexed
// PNG takes `palette` (`entries` of them, kColours by default) and, when given, the entries'
// alpha (`alpha`). Leaves `f` open; the caller closes it.
template <typename Row>
bool encode(std::FILE* f, int width, int height, int type, const png_color* palette, Row row,
            std::string* error, int entries = kColours, const png_byte* alpha = nullptr) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // One test covers both failures, as info stays null when png could not be created. The destroy
  // call accepts a null png.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    if (error) *error = "cannot start the PNG encoder";
    return false;
  }
  // An error in any libpng call below comes back here. The callers set errno to 0 first, so a
  // nonzero value is taken as the system's reason, such as a full disk, and 0 means libpng itself
  // refused something.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error) *error = errno ? std::strerror(errno) : "PNG encoding failed";
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, type,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) png_set_PLTE(png, info, palette, entries);
  if (palette && alpha) png_set_tRNS(png, info, alpha, entries, nullptr);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Bytes can still wait in the stream's buffer, so a write may fail only now. EIO stands in when
  // the stream is marked bad but errno is 0.
  if (std::fflush(f) != 0 || std::ferror(f)) {
    if (error) *error = std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace

bool write_png(std::FILE* f, const Surface& s, std::string* error) {
  png_color pal[kColours];
  const std::array<Rgb8, kColours> shown = to8bit(s.shown_palette());
  // Entry c holds colour number c, so the surface's rows can go to libpng as they are, with no
  // translation of pixels.
  for (int c = 0; c < kColours; ++c) pal[c] = {shown[c].r, shown[c].g, shown[c].b};
  errno = 0;
  return encode(
      f, kWidth, kHeight, PNG_COLOR_TYPE_PALETTE, pal,
      [&](int y) { return const_cast<std::uint8_t*>(s.row(y)); }, error);
}

bool write_png_rgb(std::FILE* f, int width, int height, const std::uint8_t* rgb, std::string* error) {
  errno = 0;
  // Widened before multiplying, so that the stride and the row offsets y * stride are computed in
  // size_t rather than int.
  const std::size_t stride = 3 * static_cast<std::size_t>(width);
  return encode(
      f, width, height, PNG_COLOR_TYPE_RGB, nullptr,
      [&](int y) { return const_cast<std::uint8_t*>(rgb + y * stride); }, error);
}

bool write_png_rgba(std::FILE* f, int width, int height, const std::uint8_t* rgba, std::string* error) {
  errno = 0;
  const std::size_t stride = 4 * static_cast<std::size_t>(width);
  return encode(
      f, width, height, PNG_COLOR_TYPE_RGB_ALPHA, nullptr,
      [&](int y) { return const_cast<std::uint8_t*>(rgba + y * stride); }, error);
}

bool write_png_rgba_indexed(std::FILE* f, int width, int height, const std::uint8_t* rgba,
                            std::string* error) {
  // Each different pixel, packed as 0xRRGGBBAA, with its palette index in order of first
  // appearance. Alpha is part of the key, so one colour at two opacities takes two entries.
  std::map<std::uint32_t, int> index;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  std::vector<std::uint8_t> pixels(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = rgba + 4 * i;
    const std::uint32_t c =
        std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    // emplace leaves a known colour's index alone. A new one gets the size before insertion: the
    // third different colour gets 2.
    const auto it = index.emplace(c, static_cast<int>(index.size())).first;
    // The 257th colour would need index 256, which a byte cannot hold. Nothing has been written to
    // f yet, so the RGBA picture can still start cleanly.
    if (index.size() > 256) return write_png_rgba(f, width, height, rgba, error);
    pixels[i] = static_cast<std::uint8_t>(it->second);
  }
  std::vector<png_color> palette(index.size());
  std::vector<png_byte> alpha(index.size());
  // The map runs in order of colour value, not of index, so each entry is placed by its stored
  // index to match the pixels.
  for (const auto& [c, i] : index) {
    palette[i] = {static_cast<png_byte>(c >> 24), static_cast<png_byte>(c >> 16),
                  static_cast<png_byte>(c >> 8)};
    alpha[i] = static_cast<png_byte>(c);
  }
  errno = 0;
  return encode(
      f, width, height, PNG_COLOR_TYPE_PALETTE, palette.data(),
      [&](int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }, error,
      static_cast<int>(palette.size()), alpha.data());
}

bool write_png(const std::string& path, const Surface& s, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && write_png(f, s, error);
  if (!f && error) *error = std::strerror(errno);
  // The file is closed after a failed encoding too, but a close error is reported only when all
  // went well before, so that the first reason is kept.
  if (f && std::fclose(f) != 0 && ok) {
    ok = false;
    if (error) *error = std::strerror(errno);
  }
  if (!ok && error) *error = path + ": " + *error;
  return ok;
}

}  // namespace flagshow
