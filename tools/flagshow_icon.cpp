// flagshow-icon SIZE FILE: writes the program's icon, SIZE x SIZE pixels, as an RGBA PNG.
//
// A build step, not installed: the build makes the installed icons with it, so they are always
// the flag the show paints. Exits 1 with one line on stderr (and no file left behind) on failure.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "show/icon.h"

namespace {

bool write_rgba_png(const char* path, int size, const std::vector<std::uint8_t>& rgba, std::string* error) {
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    *error = std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(f);
    *error = "cannot start the PNG encoder";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    *error = "PNG encoding failed";
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(size) * 4;
  for (int y = 0; y < size; ++y) png_write_row(png, &rgba[static_cast<std::size_t>(y) * stride]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  const int saved = errno;
  if (std::fclose(f) != 0 || !flushed) {
    *error = std::strerror(flushed ? errno : saved);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: flagshow-icon SIZE FILE\n");
    return 1;
  }
  char* end = nullptr;
  errno = 0;
  const long size = std::strtol(argv[1], &end, 10);
  if (errno != 0 || end == argv[1] || *end != '\0' || size < 1 || size > 4096) {
    std::fprintf(stderr, "flagshow-icon: bad size '%s' (a whole number from 1 to 4096)\n", argv[1]);
    return 1;
  }
  const int n = static_cast<int>(size);
  std::string error;
  if (!write_rgba_png(argv[2], n, flagshow::icon_rgba(n), &error)) {
    std::remove(argv[2]);
    std::fprintf(stderr, "flagshow-icon: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
