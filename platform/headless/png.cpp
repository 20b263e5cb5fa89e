/*
 * Writes the surface to disk as an 8-bit palette PNG. Its rows of colour numbers go out
 * unconverted, and the shown palette, widened to 8 bits a channel, becomes the file's colour
 * table. libpng needs the order kept: header and palette, then the rows, then the end. A failed
 * step returns false through one helper, which gives the path and reason if the caller passed a
 * string.
 */
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/headless/headless.h"

namespace flagshow {

bool write_png(const std::string& path, const Surface& s, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return fail(std::strerror(errno));

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail("cannot start the PNG encoder");
  }
  // libpng reports an error by jumping back here, where setjmp then returns nonzero.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return fail("PNG encoding failed");
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color pal[kColours];
  const auto shown = s.shown_palette();
  for (int c = 0; c < kColours; ++c) pal[c] = {to8bit(shown[c].r), to8bit(shown[c].g), to8bit(shown[c].b)};
  png_set_PLTE(png, info, pal, kColours);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, s.row(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(f.get()) != 0 || std::ferror(f.get())) return fail(std::strerror(errno));
  return true;
}

}  // namespace flagshow
