// SPDX-License-Identifier: GPL-2.0-or-later
#include "show/ending.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace flagshow {

namespace {

// Flushes a stream; false when anything written to it was lost.
bool flushed(std::FILE* f) {
  return std::fflush(f) == 0 && !std::ferror(f);
}

}  // namespace

int exit_status(int status) {
  if (!flushed(stdout)) {
    std::fprintf(stderr, "flagshow: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return flushed(stderr) ? status : 1;
}

}  // namespace flagshow
