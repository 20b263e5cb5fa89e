#include "tests/testkit.h"

#include <cstdlib>

#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow::testkit {

Canvas::Canvas(const std::string& font_folder) : ctx_(&backend_, font_folder), scope_(ctx_) {
  int driver = 0, mode = 0;
  initgraph(&driver, &mode, " ");
  mx = static_cast<std::int16_t>(getmaxx());
  my = static_cast<std::int16_t>(getmaxy());
  x = static_cast<std::int16_t>(getmaxx() / 2);
  y = static_cast<std::int16_t>(getmaxy() / 2);
}

void fill_noise(Surface& s, unsigned seed) {
  std::uint32_t st = seed;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    st = st * 1664525u + 1013904223u;
    s.data()[i] = static_cast<std::uint8_t>(st >> 28);
  }
}

void dump(const Surface& s, const std::string& name) {
  const char* dir = std::getenv("FLAGSHOW_TEST_PNG_DIR");
  if (!dir || !*dir) return;
  write_png(std::string(dir) + "/" + name + ".png", s, nullptr);
}

}  // namespace flagshow::testkit
