// SPDX-License-Identifier: GPL-2.0-or-later
// The testkit's PNG dumps, where libpng is (not in the Windows tree: tests/testkit_nopng.cpp).
#include <cstdlib>

#include "tests/testkit.h"
#include "tools/output/png.h"

namespace flagshow::testkit {

void dump(const Surface& s, const std::string& name) {
  const char* dir = std::getenv("FLAGSHOW_TEST_PNG_DIR");
  if (!dir || !*dir) return;
  write_png(std::string(dir) + "/" + name + ".png", s, nullptr);
}

}  // namespace flagshow::testkit
