// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/testkit.h"

#include <cstdlib>

#include "platform/graphics.h"
#include "show/show.h"
#include "tools/output/png.h"

namespace flagshow::testkit {

Canvas::Canvas(const std::string& font_folder) : ctx_(&backend_, font_folder), scope_(ctx_) {
  openscreen();
}

void fill_noise(Surface& s, unsigned seed) {
  std::uint32_t st = seed;
  std::uint8_t* p = s.write_rows(0, kHeight - 1);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    st = st * 1664525u + 1013904223u;
    p[i] = static_cast<std::uint8_t>(st >> 28);
  }
}

void dump(const Surface& s, const std::string& name) {
  const char* dir = std::getenv("FLAGSHOW_TEST_PNG_DIR");
  if (!dir || !*dir) return;
  write_png(std::string(dir) + "/" + name + ".png", s, nullptr);
}

}  // namespace flagshow::testkit
