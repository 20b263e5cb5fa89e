// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/testkit.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow::testkit {

// Gives tests a surface to draw on, repeatable noise, and file helpers. The scope is built last,
// so the context is current before openscreen(), which takes no argument. lines_of_futural() gets
// its font text through read_file().
Canvas::Canvas(const std::string& font_folder) : ctx_(&backend_, font_folder), scope_(ctx_) {
  openscreen();
}

void fill_noise(Surface& s, unsigned seed) {
  std::uint32_t st = seed;
  std::uint8_t* p = s.write_rows(0, kHeight - 1);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    st = st * 1664525u + 1013904223u;
    // The top four of 32 bits give a colour from 0 to 15.
    p[i] = static_cast<std::uint8_t>(st >> 28);
  }
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

std::filesystem::path temp_dir(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  // Empties what an earlier call with this name, or a reused PID, left.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string lines_of_futural(int n) {
  std::istringstream in(read_file(std::filesystem::path(FLAGSHOW_FONT_FILES) / "futural.jhf"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::string out;
  // With 3 lines, n = 5 takes 0, 1, 2, 0, 1.
  for (int i = 0; i < n; ++i) out += lines[i % lines.size()] + "\n";
  return out;
}

}  // namespace flagshow::testkit
