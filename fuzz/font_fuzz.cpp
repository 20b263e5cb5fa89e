// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the input is a font file. It is written to a private folder under the name of
// each stroked face, checked, then loaded through the text layer and used: text widths and
// heights, and drawing at several sizes, for each face that loaded.
//
// Checks, beyond the sanitizers: the check and the font reader agree (a file the check accepts
// loads, so the check is never looser than the reader and never refuses a font it could read
// without a reason), measures are never negative, ink stays inside the text's box horizontally
// (as the text layer promises) and every pixel still holds colour 0 or 15.
//
// Run it with -close_fd_mask=2: every refused input prints its warning line on stderr. Failures
// of these checks are written to the stderr the fuzzer started with.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fontfile.h"
#include "platform/surface.h"
#include "platform/text.h"

namespace flagshow {
namespace {

int report_fd = 2;
std::string folder;

[[noreturn]] void fail(const char* what, long value) {
  char line[256];
  const int n = std::snprintf(line, sizeof line, "font_fuzz: %s (%ld)\n", what, value);
  if (n > 0 && ::write(report_fd, line, static_cast<std::size_t>(n)) < 0) {
  }
  std::abort();
}

// One file under the three faces' names (hard links), so every face reads the input.
void make_folder() {
  char templ[] = "/tmp/flagshow-font-fuzz.XXXXXX";
  if (!::mkdtemp(templ)) fail("cannot make a folder", errno);
  folder = templ;
  const std::string first = folder + "/futural.jhf";
  const int fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) fail("cannot make the font file", errno);
  ::close(fd);
  for (const char* name : {"timesr.jhf", "timesrb.jhf"})
    if (::link(first.c_str(), (folder + "/" + name).c_str()) != 0) fail("cannot link the font file", errno);
}

void remove_folder() {
  for (const char* name : {"futural.jhf", "timesr.jhf", "timesrb.jhf"})
    ::unlink((folder + "/" + name).c_str());
  ::rmdir(folder.c_str());
}

void write_font(const std::uint8_t* data, std::size_t size) {
  const int fd = ::open((folder + "/futural.jhf").c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) fail("cannot open the font file", errno);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) fail("cannot write the font file", errno);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// The leftmost and rightmost inked columns, or left > right when there is no ink.
struct Columns {
  int left = kWidth, right = -1;
};

Columns ink(const Surface& s) {
  Columns c;
  const std::uint8_t* p = s.data();
  for (int i = 0; i < kWidth * kHeight; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (!w) continue;  // eight blank pixels
    for (int k = i; k < i + 8; ++k) {
      if (p[k] == 0) continue;
      if (p[k] != 15) fail("pixel other than 0 or 15 at offset", k);
      c.left = std::min(c.left, k % kWidth);
      c.right = std::max(c.right, k % kWidth);
    }
  }
  return c;
}

const char* const kTexts[] = {
    "INDIA",
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
};

}  // namespace
}  // namespace flagshow

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Before libFuzzer closes stderr for -close_fd_mask=2.
  flagshow::report_fd = ::dup(2);
  flagshow::make_folder();
  std::atexit(flagshow::remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flagshow;
  write_font(data, size);
  const bool accepted = check_font_file(folder + "/futural.jhf", nullptr);
  Fonts fonts(folder);
  static Surface surface;
  for (int font : {3, 8, 10}) {
    if (fonts.stroked_available(font) != accepted) fail("check and library disagree for font", font);
    if (!accepted) continue;  // the built-in font, which the graphics fuzzer covers
    for (int size : {1, 5, 10}) {
      for (const char* text : kTexts) {
        surface.clear();
        DrawState& st = surface.state();
        st.font = font;
        st.char_size = size;
        st.colour = 15;
        st.hjust = 0;
        st.vjust = 2;
        const int w = fonts.text_width(st, text), h = fonts.text_height(st, text);
        if (w < 0) fail("negative text width", w);
        if (h < 0) fail("negative text height", h);
        const int left = 2;
        fonts.draw_text(surface, left, 40, text);
        const Columns c = ink(surface);
        if (c.left <= c.right && (c.left < left || (w < kWidth - left && c.right >= left + w)))
          fail("ink outside the box at column", c.left < left ? c.left : c.right);
      }
    }
  }
  return 0;
}
