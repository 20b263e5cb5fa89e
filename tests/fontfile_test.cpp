// SPDX-License-Identifier: GPL-2.0-or-later
// Font file checks: every font Debian ships passes, each kind of damage is refused with its reason,
// special files are refused without blocking, and a refused font falls back with one warning line.
#include "platform/fontfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/context.h"
#include "platform/text.h"
#include "tests/testkit.h"

namespace flagshow {
namespace {

namespace fs = std::filesystem;

using testkit::lines_of_futural;
using testkit::write_file;

const fs::path kFonts = FLAGSHOW_FONT_FILES;  // the installed font files

TEST(FontFile, EveryShippedFontPasses) {
  int seen = 0;
  for (const auto& e : fs::directory_iterator(kFonts)) {
    if (e.path().extension() != ".jhf") continue;
    std::string why;
    EXPECT_TRUE(check_font_file(e.path().string(), &why)) << e.path() << ": " << why;
    ++seen;
  }
  EXPECT_GE(seen, 3);
}

// Where the program carries its own copies of the fonts (Windows), they are the installed files
// byte for byte, and the default fonts load.
TEST(FontFile, TheDefaultFontsAreTheInstalledOnes) {
  for (const char* name : {"futural.jhf", "timesr.jhf", "timesrb.jhf"}) {
    const auto builtin = builtin_font(name);
    if (builtin) {
      EXPECT_EQ(*builtin, testkit::read_file(kFonts / name)) << name;
    }
  }
  Fonts f(default_font_folder());
  for (const int font : {3, 8, 10}) EXPECT_TRUE(f.stroked_available(font)) << font;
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

// A directory opens for reading on some systems and reads as no glyphs: refused, as a missing file
// is, with the system's reason. (FIFOs, devices and links: tests/linux/fontfile_posix_test.cpp.)
TEST(FontFile, FoldersAndMissingFilesAreRefused) {
  const fs::path dir = testkit::temp_dir("flagshow-fontfile");
  fs::create_directory(dir / "dir.jhf");
  std::string why;
  EXPECT_FALSE(check_font_file((dir / "dir.jhf").string(), &why));
  EXPECT_EQ(why, "not a regular file");
  EXPECT_FALSE(check_font_file((dir / "missing.jhf").string(), &why));
  EXPECT_EQ(why, "No such file or directory");
  fs::remove_all(dir);
}

// The font that used to corrupt the heap (futural's lines repeated past the library's table) and
// a missing one both give the built-in font and one warning each, however often they are used.
TEST(FontFile, RefusedOrMissingFontsFallBackWithOneWarningPerFace) {
  const fs::path dir = testkit::temp_dir("flagshow-fontfile-fallback");
  write_file(dir / "futural.jhf", lines_of_futural(288));
  write_file(dir / "timesrb.jhf", lines_of_futural(224));  // at the limit: loads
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

}  // namespace
}  // namespace flagshow
