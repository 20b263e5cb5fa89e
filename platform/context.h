// SPDX-License-Identifier: GPL-2.0-or-later
// Context: the one current surface that the free drawing functions act on, with its backend, its
// fonts and the random-number generator's state.
//
// The program has a single current context. Tests and tools install their own with ScopedContext,
// so every run starts from a fresh, unopened surface and a generator at its start value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/surface.h"
#include "platform/text.h"

namespace flagshow {

// Where the stroked fonts are (platform/posix/fonts.cpp, platform/win32/fonts.cpp): POSIX, the
// folder the build names (FLAGSHOW_FONT_DIR, Debian's hershey-fonts-data by default); Windows, ""
// (no folder: the copies built into the program, see builtin_font in platform/text.h).
std::string default_font_folder();

struct Context {
  explicit Context(Backend* b = nullptr, std::string font_folder = default_font_folder())
      : backend(b), fonts(std::move(font_folder)) {}

  Surface surface;
  Backend* backend;
  Fonts fonts;
  bool open = false;
  std::uint32_t rand_state = 1;
};

// The current context; a plain pointer so that a putpixel costs no more than a load and a test.
extern Context* current_context;
inline Context& current() {
  return *current_context;
}

// Makes `c` the current context for its lifetime, restoring the previous one afterwards.
class ScopedContext {
 public:
  explicit ScopedContext(Context& c);
  ~ScopedContext();
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;

 private:
  Context* previous_;
};

// Makes `c` the current context for the rest of the program (the real program's start-up).
void install(Context& c);

}  // namespace flagshow
