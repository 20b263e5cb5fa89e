// SPDX-License-Identifier: GPL-2.0-or-later
// Font file checks: every font Debian ships passes, each kind of damage is refused with its reason,
// special files are refused without blocking, and a refused font falls back with one warning line.
#include "platform/fontfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/context.h"
#include "platform/text.h"

namespace flagshow {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

fs::path temp_dir(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

const fs::path kFonts = default_font_folder();

// A font of n glyph lines: futural's lines, repeated as needed.
std::string lines_of_futural(int n) {
  std::istringstream in(read(kFonts / "futural.jhf"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::string out;
  for (int i = 0; i < n; ++i) out += lines[i % lines.size()] + "\n";
  return out;
}

TEST(FontFile, EveryShippedFontPasses) {
  int seen = 0;
  for (const auto& e : fs::directory_iterator(kFonts)) {
    if (e.path().extension() != ".jhf") continue;
    std::string why;
    EXPECT_TRUE(check_font_file(e.path(), &why)) << e.path() << ": " << why;
    ++seen;
  }
  EXPECT_GE(seen, 3);
}

TEST(FontFile, DamagedDataIsRefusedWithItsReason) {
  const struct {
    std::string data, reason;
  } cases[] = {
      {"", "empty file"},
      {lines_of_futural(225), "more than 224 glyph lines"},
      {"12345  1JZ\n\n12345  1JZ\n", "line 2: too short"},
      {"12345  1JZ\r\n", "line 1: a carriage return"},
      {std::string("12345  2JZ\0R\n", 13), "line 1: a NUL byte"},
      {"12x45  1JZ\n", "line 1: bad glyph number"},
      {"12345 1 1JZ\n", "line 1: bad vertex count"},
      {"12345  0JZ\n", "line 1: bad vertex count"},
      {"12345  2JZ\n", "line 1: vertex count 2 does not match the line's length"},
      {"12345  1JZRR\n", "line 1: vertex count 1 does not match the line's length"},
      {"12345  2JZR\x80\n", "line 1: coordinate byte outside printable ASCII"},
      {"12345  2JZ\x7fR\n", "line 1: coordinate byte outside printable ASCII"},
      {"12345  1ZJ\n", "line 1: left bearing right of the right bearing"},
      {std::string(kMaxFontBytes + 1, 'x'), "larger than 449568 bytes"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(check_font_data(c.data, &why)) << c.reason;
    EXPECT_EQ(why, c.reason);
  }
  // The limits themselves pass: 224 lines, a last line without '\n', blank glyph numbers, 999
  // vertices, pen-ups and every printable coordinate byte.
  std::string longest = "     999JZ";
  for (int i = 1; i < kMaxVertices; ++i) longest += i % 7 ? std::string(1, char(32 + i % 95)) + "R" : " R";
  for (const std::string& ok : {lines_of_futural(224), std::string("12345  1JZ"), longest}) {
    std::string why;
    EXPECT_TRUE(check_font_data(ok, &why)) << why;
  }
}

// A FIFO with no writer would block an ordinary open for ever; a directory opens for reading and
// reads as no glyphs; a device may be anything. All are refused at once.
TEST(FontFile, SpecialFilesAreRefusedWithoutBlocking) {
  const fs::path dir = temp_dir("flagshow-fontfile");
  ASSERT_EQ(::mkfifo((dir / "fifo.jhf").c_str(), 0600), 0);
  fs::create_directory(dir / "dir.jhf");
  fs::create_symlink(kFonts / "futural.jhf", dir / "link.jhf");
  const auto t0 = std::chrono::steady_clock::now();
  const struct {
    fs::path path;
    bool ok;
    std::string reason;
  } cases[] = {
      {dir / "fifo.jhf", false, "not a regular file"},
      {dir / "dir.jhf", false, "not a regular file"},
      {"/dev/zero", false, "not a regular file"},
      {dir / "missing.jhf", false, "No such file or directory"},
      {dir / "link.jhf", true, ""},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(check_font_file(c.path, &why), c.ok) << c.path;
    EXPECT_EQ(why, c.reason) << c.path;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  fs::remove_all(dir);
}

// The font that used to corrupt the heap (futural's lines repeated past the library's table) and
// a missing one both give the built-in font and one warning each, however often they are used.
TEST(FontFile, RefusedOrMissingFontsFallBackWithOneWarningPerFace) {
  const fs::path dir = temp_dir("flagshow-fontfile-fallback");
  write(dir / "futural.jhf", lines_of_futural(288));
  write(dir / "timesrb.jhf", lines_of_futural(224));  // at the limit: loads
  testing::internal::CaptureStderr();
  {
    Fonts f(dir.string());
    for (int round = 0; round < 3; ++round) {
      EXPECT_FALSE(f.stroked_available(3));
      EXPECT_FALSE(f.stroked_available(8));
      EXPECT_TRUE(f.stroked_available(10));
      DrawState st;
      st.font = 3;
      st.char_size = 7;
      EXPECT_EQ(f.text_width(st, "INDIA"), 40);  // the built-in font at size 1
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "flagshow: cannot use font " + (dir / "futural.jhf").string() +
                     ": more than 224 glyph lines, using the built-in font\n"
                     "flagshow: cannot use font " +
                     (dir / "timesr.jhf").string() +
                     ": No such file or directory, using the built-in font\n");
  fs::remove_all(dir);
}

// A font file renamed over, again and again, by a file the library would overrun: whichever file
// a load opens is the one checked and read, so the program never reads the bad one unchecked.
// Before, about a quarter of the loads read the swapped-in file and corrupted the heap.
TEST(FontFile, AFileSwappedDuringLoadsNeverReachesTheLibraryUnchecked) {
  const fs::path dir = temp_dir("flagshow-fontfile-swap");
  write(dir / "good", read(kFonts / "futural.jhf"));
  write(dir / "bad", lines_of_futural(288));
  fs::copy_file(dir / "good", dir / "futural.jhf");
  DrawState st;
  st.font = 3;
  st.char_size = 4;
  const int real_width = Fonts(kFonts.string()).text_width(st, "INDIA");

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string swap = (dir / ".swap").string(), target = (dir / "futural.jhf").string();
    for (int i = 0; !stop; ++i) {
      const fs::path from = dir / (i % 2 ? "bad" : "good");
      if (::link(from.c_str(), swap.c_str()) == 0) ::rename(swap.c_str(), target.c_str());
    }
  });
  testing::internal::CaptureStderr();
  int loaded = 0, refused = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 400 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10); ++i) {
    Fonts f(dir.string());
    if (f.stroked_available(3)) {
      ++loaded;
      EXPECT_EQ(f.text_width(st, "INDIA"), real_width);
    } else {
      ++refused;
    }
  }
  stop = true;
  swapper.join();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string warning = "flagshow: cannot use font " + (dir / "futural.jhf").string() +
                              ": more than 224 glyph lines, using the built-in font\n";
  std::string expected;
  for (int i = 0; i < refused; ++i) expected += warning;
  EXPECT_EQ(err, expected);
  std::printf("%d loads of the good file, %d refusals of the bad one\n", loaded, refused);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace flagshow
