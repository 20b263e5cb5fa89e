// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow-icon [--web] [--maskable] SIZE FILE: writes the program's icon, SIZE x SIZE pixels, as
// an RGBA PNG; --maskable the web app's variant for launchers that crop it to a shape of their own;
// --web as a palette PNG when it has at most 256 colours (the same pixels, a third of the bytes).
// flagshow-icon --ico FILE: the icon as a Windows icon file, at the sizes Windows shows (16 to
// 256 pixels), each as an RGBA PNG (the form Windows Vista and later read).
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

// The sizes of a Windows icon: the shell's at 100 % to 200 % and its large tiles.
constexpr int kIcoSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

// An icon file of PNG images: a header, one directory entry per image, then the images.
bool write_ico(const char* path, std::string* error) {
  std::vector<std::vector<unsigned char>> images;
  for (int size : kIcoSizes) {
    std::FILE* tmp = std::tmpfile();
    if (!tmp) {
      *error = std::strerror(errno);
      return false;
    }
    const std::vector<std::uint8_t> rgba = flagshow::icon_rgba(size);
    bool ok = flagshow::write_png_rgba(tmp, size, size, rgba.data(), error);
    std::vector<unsigned char> png;
    if (ok) {
      std::rewind(tmp);
      unsigned char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, tmp)) > 0;) png.insert(png.end(), buf, buf + n);
      if (std::ferror(tmp)) {
        ok = false;
        *error = "cannot read back a temporary file";
      }
    }
    std::fclose(tmp);
    if (!ok) return false;
    images.push_back(std::move(png));
  }
  std::vector<unsigned char> ico;
  auto put16 = [&ico](unsigned v) {
    ico.push_back(static_cast<unsigned char>(v & 0xFF));
    ico.push_back(static_cast<unsigned char>(v >> 8 & 0xFF));
  };
  auto put32 = [&put16](std::size_t v) {
    put16(static_cast<unsigned>(v & 0xFFFF));
    put16(static_cast<unsigned>(v >> 16 & 0xFFFF));
  };
  const std::size_t count = images.size();
  put16(0);  // reserved
  put16(1);  // an icon
  put16(static_cast<unsigned>(count));
  std::size_t offset = 6 + 16 * count;
  for (std::size_t i = 0; i < count; ++i) {
    const int size = kIcoSizes[i];
    ico.push_back(static_cast<unsigned char>(size == 256 ? 0 : size));  // width; 0 stands for 256
    ico.push_back(static_cast<unsigned char>(size == 256 ? 0 : size));  // height
    ico.push_back(0);                                                   // no palette
    ico.push_back(0);                                                   // reserved
    put16(1);                                                           // planes
    put16(32);                                                          // bits a pixel
    put32(images[i].size());
    put32(offset);
    offset += images[i].size();
  }
  for (const auto& png : images) ico.insert(ico.end(), png.begin(), png.end());

  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    *error = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(ico.data(), 1, ico.size(), f) == ico.size();
  if (!ok) *error = std::strerror(errno);
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    *error = std::strerror(errno);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--ico") == 0) {
    std::string error;
    if (write_ico(argv[2], &error)) return 0;
    std::remove(argv[2]);
    std::fprintf(stderr, "flagshow-icon: %s: %s\n", argv[2], error.c_str());
    return 1;
  }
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
    std::fprintf(stderr,
                 "usage: flagshow-icon [--web] [--maskable] SIZE FILE, or flagshow-icon --ico FILE\n");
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
