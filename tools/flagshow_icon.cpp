// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow-icon [--web] [--maskable] SIZE FILE: writes the program's icon, SIZE x SIZE pixels, as
// an RGBA PNG; --maskable the web app's variant for launchers that crop it to a shape of their own;
// --web as a palette PNG when it has at most 256 colours (the same pixels, a third of the bytes).
//
// A build step, not installed: the build makes the installed icons with it, so they are always
// the flag the show paints. Exits 1 with one line on stderr (and no file left behind) on failure.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "show/icon.h"
#include "tools/output/png.h"

namespace {

bool write_icon(const char* path, int size, bool maskable, bool web, std::string* error) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    *error = std::strerror(errno);
    return false;
  }
  const std::vector<std::uint8_t> rgba =
      maskable ? flagshow::maskable_icon_rgba(size) : flagshow::icon_rgba(size);
  bool ok = web ? flagshow::write_png_rgba_indexed(f, size, size, rgba.data(), error)
                : flagshow::write_png_rgba(f, size, size, rgba.data(), error);
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    *error = std::strerror(errno);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool maskable = false, web = false;
  for (; argc > 3; ++argv, --argc) {
    if (std::strcmp(argv[1], "--maskable") == 0) {
      maskable = true;
    } else if (std::strcmp(argv[1], "--web") == 0) {
      web = true;
    } else {
      break;
    }
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: flagshow-icon [--web] [--maskable] SIZE FILE\n");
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
  if (!write_icon(argv[2], n, maskable, web, &error)) {
    std::remove(argv[2]);
    std::fprintf(stderr, "flagshow-icon: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
