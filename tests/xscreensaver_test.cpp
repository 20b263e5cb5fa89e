// SPDX-License-Identifier: GPL-2.0-or-later
// --add-to-xscreensaver and --remove-from-xscreensaver on the preferences file's text: the one
// entry added at the end of the programs list and nothing else changed, nothing on a second run,
// an entry switched off switched on, a file without the list given the daemon's, one made from
// the app-defaults file, entries removed again (with `selected:` kept on the same hack); and on
// a real file: its mode kept, a symbolic link followed, the first run's messages.
#include "tools/xscreensaver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace flagshow::xscreensaver {
namespace {

const std::string kCommand = "flagshow --root";

// A user's file as the daemon's settings dialog writes it, trimmed.
const std::string kUserFile =
    "# XScreenSaver Preferences File\n"
    "timeout:\t0:10:00\n"
    "mode:\t\tone\n"
    "selected:\t2\n"
    "\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
    "\t\t\t\tattraction --root\t\t\t    \\n\\\n"
    "  GL: \t\t\t\thextrail --root\t\t\t\t    \\n\n"
    "\n"
    "pointerHysteresis:\t10\n";

// The same with the show's entry after the last, which now goes on to it.
std::string added() {
  std::string text = kUserFile;
  const std::string last = "  GL: \t\t\t\thextrail --root\t\t\t\t    \\n\n";
  return text.replace(
      text.find(last), last.size(),
      "  GL: \t\t\t\thextrail --root\t\t\t\t    \\n\\\n\t\t\t\tflagshow --root\t\t\t\t    \\n\n");
}
const std::string kAdded = added();

// The shape of the daemon's app-defaults file.
const std::string kAppDefaultsText =
    "! comment\n"
    "*timeout:\t\t0:10:00\n"
    "*mode:\t\t\trandom\n"
    "*Dialog.headingFont:\tsans-serif bold 16\n"
    "*programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
    "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\n"
    "*passwd.heading.label:\tXScreenSaver %s\n";

TEST(XScreenSaver, AddsOneEntryAtTheEndAndNothingElse) {
  bool changed = false;
  EXPECT_EQ(with_program(kUserFile, "", kCommand, &changed), kAdded);
  EXPECT_TRUE(changed);
  EXPECT_EQ(with_program(kAdded, "", kCommand, &changed), kAdded);
  EXPECT_FALSE(changed);
}

TEST(XScreenSaver, AnEntryThereAlreadyIsKeptAndSwitchedOn) {
  struct Case {
    std::string line, want;
  } cases[] = {
      {"\t\t\t\t/usr/games/flagshow --root --integer-scale\t\t    \\n", ""},
      {"  GL: \"Flags\" flagshow --root\\n", ""},
      {"- \t\t\t\tflagshow --root\t\t\t\t    \\n", "  \t\t\t\tflagshow --root\t\t\t\t    \\n"},
      {"-\t\t\t\t'/opt/flag show/flagshow' --root\\n", " \t\t\t\t'/opt/flag show/flagshow' --root\\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = "programs:\t\\\n\t\t\t\tmaze --root\\n\\\n" + c.line + "\n";
    bool changed = true;
    const std::string got = with_program(text, "", kCommand, &changed);
    EXPECT_EQ(changed, !c.want.empty());
    EXPECT_EQ(got, c.want.empty() ? text : "programs:\t\\\n\t\t\t\tmaze --root\\n\\\n" + c.want + "\n");
  }
}

TEST(XScreenSaver, ListsOfOtherShapes) {
  struct Case {
    std::string text, want;
  } cases[] = {
      // No list: the daemon's own, then the entry.
      {"timeout:\t0:05:00\n",
       "timeout:\t0:05:00\n\nprograms:\t\t\t\t\t\t\t\t      \\\n\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
       "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n\t\t\t\tflagshow --root\t\t\t\t    \\n\n"},
      // An empty list; one on the resource's own line; one whose last entry has no \n.
      {"programs:\n", "programs:\t\t\t\t\t\t\t\t      \\\n\t\t\t\tflagshow --root\t\t\t\t    \\n\n"},
      {"programs: maze --root\n", "programs: maze --root\\n\\\n\t\t\t\tflagshow --root\t\t\t\t    \\n\n"},
      {"programs:\t\\\n  maze --root  \n",
       "programs:\t\\\n  maze --root\\n\\\n\t\t\t\tflagshow --root\t\t\t\t    \\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bool changed = false;
    const std::string got = with_program(c.text, kAppDefaultsText, kCommand, &changed);
    EXPECT_EQ(got, c.want);
    EXPECT_TRUE(changed);
    EXPECT_EQ(with_program(got, kAppDefaultsText, kCommand, &changed), got);
    EXPECT_FALSE(changed);
    EXPECT_EQ(without_program(got, &changed).find("flagshow"), std::string::npos);
  }
}

TEST(XScreenSaver, MadeFromTheDaemonsDefaults) {
  const std::string made = from_defaults(kAppDefaultsText);
  EXPECT_EQ(made.substr(made.find("\n\n") + 2),
            "timeout:\t\t0:10:00\n"
            "mode:\t\t\trandom\n"
            "programs:\t\t\t\t\t\t\t\t      \\\n"
            "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
            "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\n");
  EXPECT_EQ(made.rfind("# XScreenSaver Preferences File\n", 0), 0u);
}

TEST(XScreenSaver, RemovedAgain) {
  bool changed = false;
  EXPECT_EQ(without_program(kAdded, &changed), kUserFile);
  EXPECT_TRUE(changed);
  EXPECT_EQ(without_program(kUserFile, &changed), kUserFile);
  EXPECT_FALSE(changed);
  // An entry before the selected one: `selected:` still names attraction; in the middle and at
  // the end of the list, switched off or not.
  std::string text = kUserFile;
  text.replace(text.find("\t\t\t\tmaze"), 0, "-\t\t\t\tflagshow --root\\n\\\n");
  text.replace(text.find("  GL: \t\t\t\thextrail --root\t\t\t\t    \\n\n"), std::string::npos,
               "  GL: \t\t\t\thextrail --root\t\t\t\t    \\n\\\n\t\t\t\t/usr/games/flagshow --root\\n\n\n"
               "pointerHysteresis:\t10\n");
  text.replace(text.find("selected:\t2"), 11, "selected:\t3");
  EXPECT_EQ(without_program(text, &changed), kUserFile);
}

TEST(XScreenSaver, WhatRunsTheShow) {
  for (const char* yes : {"flagshow --root", "/usr/games/flagshow --root", "- GL: flagshow --root",
                          "\"Flags\" flagshow", "  default-n: 'flagshow' --root"})
    EXPECT_TRUE(runs_flagshow(yes)) << yes;
  for (const char* no : {"maze --root", "flagshow2 --root", "xflagshow", "\"flagshow\" maze --root", ""})
    EXPECT_FALSE(runs_flagshow(no)) << no;
}

class XScreenSaverFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/flagshow-xscreensaver-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    const char* old = std::getenv("HOME");
    old_home_ = old ? old : "";
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", old_home_.c_str(), 1);
    std::system(("rm -rf '" + home_ + "'").c_str());
  }
  std::string read(const std::string& path) const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string home_, old_home_;
};

TEST_F(XScreenSaverFile, ModeAndLinkKept) {
  ASSERT_EQ(mkdir((home_ + "/dotfiles").c_str(), 0755), 0);
  const std::string real = home_ + "/dotfiles/xscreensaver";
  std::ofstream(real) << kUserFile;
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  ASSERT_EQ(symlink("dotfiles/xscreensaver", (home_ + "/.xscreensaver").c_str()), 0);
  std::string out, err;
  EXPECT_EQ(update(true, kCommand, &out, &err), 0) << err;
  EXPECT_EQ(out,
            "flagshow: added 'flagshow --root' to the programs of " + home_ +
                "/.xscreensaver\nChoose it in xscreensaver-settings (or a random mode) to see it when the "
                "screen blanks.\n");
  EXPECT_EQ(read(real), kAdded);
  struct stat st {};
  ASSERT_EQ(lstat((home_ + "/.xscreensaver").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(update(true, kCommand, &out, &err), 0);
  EXPECT_EQ(out, "flagshow: " + home_ + "/.xscreensaver already runs the show; nothing to change\n");
  EXPECT_EQ(update(false, kCommand, &out, &err), 0);
  EXPECT_EQ(read(real), kUserFile);
  EXPECT_EQ(update(false, kCommand, &out, &err), 0);
  EXPECT_EQ(out, "flagshow: the show is not among the programs of " + home_ +
                     "/.xscreensaver; nothing to change\n");
}

TEST_F(XScreenSaverFile, ACreatedFileAndAnUnreadableOne) {
  std::string out, err;
  if (access(kAppDefaults, R_OK) == 0) {
    EXPECT_EQ(update(true, kCommand, &out, &err), 0) << err;
    const std::string made = read(home_ + "/.xscreensaver");
    EXPECT_NE(made.find("\t\t\t\tflagshow --root\t\t\t\t    \\n\n"), std::string::npos);
    EXPECT_NE(made.find("\ntimeout:"), std::string::npos);
    EXPECT_EQ(out.rfind("flagshow: made " + home_ + "/.xscreensaver from the defaults in ", 0), 0u) << out;
  }
  ASSERT_EQ(unlink((home_ + "/.xscreensaver").c_str()) == 0 || errno == ENOENT, true);
  EXPECT_EQ(update(false, kCommand, &out, &err), 0);
  EXPECT_EQ(out, "flagshow: there is no " + home_ +
                     "/.xscreensaver: the show is not among its programs; "
                     "nothing to change\n");
  ASSERT_EQ(mkdir((home_ + "/.xscreensaver").c_str(), 0755), 0);  // not a file
  EXPECT_EQ(update(true, kCommand, &out, &err), 1);
  EXPECT_EQ(err.rfind("flagshow: cannot add the show to XScreenSaver: ", 0), 0u) << err;
}

}  // namespace
}  // namespace flagshow::xscreensaver
