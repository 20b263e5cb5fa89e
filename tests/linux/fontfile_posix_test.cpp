// SPDX-License-Identifier: GPL-2.0-or-later
// Font files on POSIX systems: FIFOs and devices are refused without blocking, and a font file
// renamed over while fonts load never reaches the reader unchecked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/context.h"
#include "platform/fontfile.h"
#include "platform/text.h"
#include "tests/testkit.h"

namespace flagshow {
namespace {

namespace fs = std::filesystem;
using testkit::lines_of_futural;
using testkit::write_file;

const fs::path kFonts = FLAGSHOW_FONT_FILES;  // the installed font files

// A FIFO with no writer would block an ordinary open for ever; a device may be anything. Both are
// refused at once; a link to a font is the font.
TEST(FontFilePosix, SpecialFilesAreRefusedWithoutBlocking) {
  const fs::path dir = testkit::temp_dir("flagshow-fontfile");
  ASSERT_EQ(::mkfifo((dir / "fifo.jhf").c_str(), 0600), 0);
  fs::create_symlink(kFonts / "futural.jhf", dir / "link.jhf");
  const auto t0 = std::chrono::steady_clock::now();
  const struct {
    fs::path path;
    bool ok;
    std::string reason;
  } cases[] = {
      {dir / "fifo.jhf", false, "not a regular file"},
      {"/dev/zero", false, "not a regular file"},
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

// A font file renamed over, again and again, by a file the library would overrun: whichever file
// a load opens is the one checked and read, so the program never reads the bad one unchecked.
// Before, about a quarter of the loads read the swapped-in file and corrupted the heap.
TEST(FontFilePosix, AFileSwappedDuringLoadsNeverReachesTheLibraryUnchecked) {
  const fs::path dir = testkit::temp_dir("flagshow-fontfile-swap");
  write_file(dir / "good", testkit::read_file(kFonts / "futural.jhf"));
  write_file(dir / "bad", lines_of_futural(288));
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
