// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers: an opened headless surface to draw on, and PNG dumps for looking at results.
#pragma once

#include <filesystem>
#include <string>

#include "platform/context.h"
#include "platform/headless/headless.h"
#include "platform/surface.h"

namespace flagshow::testkit {

// An opened surface in virtual time, current for the lifetime of the object, with the globals
// mx, my, x and y set as the show sets them at start-up.
class Canvas {
 public:
  explicit Canvas(const std::string& font_folder = default_font_folder());
  Surface& surface() { return ctx_.surface; }
  HeadlessBackend& backend() { return backend_; }
  Context& context() { return ctx_; }

 private:
  HeadlessBackend backend_;
  Context ctx_;
  ScopedContext scope_;
};

// Fills every pixel with a pseudo-random colour number (a fixed sequence).
void fill_noise(Surface& s, unsigned seed = 1);

// Writes the surface to $FLAGSHOW_TEST_PNG_DIR/name.png when that variable is set (for looking at
// what a test drew); does nothing otherwise.
void dump(const Surface& s, const std::string& name);

// A file's bytes ("" when it cannot be read), and a file written with `data`.
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& data);
// An empty folder of the test's own under the system's temporary folder (name-PID).
std::filesystem::path temp_dir(const std::string& name);
// A font of n glyph lines: the installed futural.jhf's lines (FLAGSHOW_FONT_FILES), repeated as needed.
std::string lines_of_futural(int n);

}  // namespace flagshow::testkit
