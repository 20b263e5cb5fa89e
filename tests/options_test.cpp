// SPDX-License-Identifier: GPL-2.0-or-later
// The program's command line: what each option sets, and the status and messages of --help,
// --version and every kind of mistake.
#include "show/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flagshow {
namespace {

// Feeds argument lists, without a program name, to parse_options() and checks the Options that
// come back: either the settings, or a request to exit with a status and the text for one of the
// two outputs. Arguments are read from left to right, so a later setting replaces an earlier one,
// while the first help, version or mistake ends the reading. The table cases run under
// SCOPED_TRACE, so that a failure shows which arguments caused it.
const char kHint[] = "Try 'flagshow --help' for more information.\n";

TEST(Options, WhatTheySet) {
  // A scale of 0 in a row means that no --scale was given. It cannot be confused with a request,
  // because the parser refuses 0 as a value.
  struct Case {
    std::vector<std::string> args;
    bool fullscreen;
    int scale;
    bool integer_scale;
  } cases[] = {
      {{}, false, 0, false},
      {{"--fullscreen"}, true, 0, false},
      {{"--fullscreen", "--window"}, false, 0, false},  // the last one counts
      {{"--window", "--fullscreen"}, true, 0, false},
      {{"--scale", "3"}, false, 3, false},
      {{"--scale=2", "--integer-scale"}, false, 2, true},
      {{"--scale", "1", "--scale", "4"}, false, 4, false},
      {{"--scale", "007"}, false, 7, false},
      {{"--scale", "99999999999999999999"}, false, 2147483647, false},  // clamped by the window later
      {{"--integer-scale", "--"}, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Options o = parse_options(c.args);
    EXPECT_FALSE(o.exit);
    EXPECT_EQ(o.fullscreen, c.fullscreen);
    // Twenty nines come out as 2147483647, so a number too big for the field saturates instead of
    // wrapping or being refused, and 007 is read as decimal 7, not as octal.
    EXPECT_EQ(o.scale, c.scale);
    EXPECT_EQ(o.integer_scale, c.integer_scale);
    // Joining the two texts checks in one comparison that both are empty.
    EXPECT_EQ(o.out + o.err, "");
  }
}

// The screensaver's window: the root, or an id in decimal or hexadecimal, as X prints them.
TEST(Options, SaverWindow) {
  EXPECT_TRUE(parse_options({"--root"}).root);
  EXPECT_EQ(parse_options({"--add-to-xscreensaver"}).xscreensaver, Options::Programs::kAdd);
  EXPECT_EQ(parse_options({"--remove-from-xscreensaver"}).xscreensaver, Options::Programs::kRemove);
  EXPECT_FALSE(parse_options({}).root);
  EXPECT_EQ(parse_options({"--window-id", "0x1e00004"}).window_id, 0x1e00004UL);
  // 31457284 is 0x1e00004 in decimal, so this line and the one above name the same window in both
  // notations, and with both ways of giving a value.
  EXPECT_EQ(parse_options({"--window-id=31457284"}).window_id, 31457284UL);
  EXPECT_EQ(parse_options({"--window-id", "0X1FFFFFFF", "--integer-scale"}).window_id, 0x1FFFFFFFUL);
  EXPECT_EQ(window_id("0xAbC"), 0xABCUL);
  // window_id() answers 0 for text it refuses, which is why 0 cannot be an id itself. 0x20000000
  // is one more than 0x1FFFFFFF, the largest id accepted above: X keeps the top three bits of its
  // 32-bit ids clear.
  for (const char* bad : {"", "0", "0x", "-5", "0x-5", "1e3", " 12", "0x20000000", "99999999999"})
    EXPECT_EQ(window_id(bad), 0UL) << bad;
}

TEST(Options, HelpAndVersionEndAtOnce) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"--fullscreen", "--help", "--bogus"}, {"--scale", "2", "-h"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Options o = parse_options(args);
    EXPECT_TRUE(o.exit);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, usage_text());
    EXPECT_EQ(o.err, "");
  }
  const Options v = parse_options({"--version", "--bogus"});
  EXPECT_TRUE(v.exit);
  EXPECT_EQ(v.status, 0);
  // Only the first line is compared, with its line end. Were there no line end, find() would give
  // npos, adding 1 would wrap to 0, and the empty substring would fail the comparison.
  EXPECT_EQ(v.out.substr(0, v.out.find('\n') + 1), "flagshow 1.0.0\n");
  EXPECT_NE(v.out.find("GNU GPL version 2 or later"), std::string::npos);
  EXPECT_NE(v.out.find("NO WARRANTY"), std::string::npos);
  EXPECT_EQ(v.err, "");
  // Every option the program takes is in the help.
  for (const char* name : {"--fullscreen", "--window", "--scale N", "--integer-scale", "--root",
                           "--window-id ID", "XSCREENSAVER_WINDOW", "--add-to-xscreensaver",
                           "--remove-from-xscreensaver", "-h, --help", "--version"})
    EXPECT_NE(usage_text().find(name), std::string::npos) << name;
}

// What follows an option that needs a value is taken as that value even if it starts with a dash,
// so -2 is an invalid scale and not an unknown option. An empty value still counts as given: only
// a list that ends at --scale lacks one.
TEST(Options, MistakesNameWhatIsWrongAndEndWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--Help"}, "unknown option '--Help'"},
      {{"--scale"}, "option '--scale' needs a value"},
      {{"--scale", "0"}, "invalid scale '0': a whole number from 1 up"},
      {{"--scale", "-2"}, "invalid scale '-2': a whole number from 1 up"},
      {{"--scale", "1.5"}, "invalid scale '1.5': a whole number from 1 up"},
      {{"--scale", "2x"}, "invalid scale '2x': a whole number from 1 up"},
      {{"--scale", ""}, "invalid scale '': a whole number from 1 up"},
      {{"--scale="}, "invalid scale '': a whole number from 1 up"},
      {{"--scale", "+3"}, "invalid scale '+3': a whole number from 1 up"},
      {{"--fullscreen=yes"}, "option '--fullscreen' takes no value"},
      {{"cards"}, "unexpected argument 'cards'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"--bogus", "--help"}, "unknown option '--bogus'"},  // read left to right
      {{"--root=1"}, "option '--root' takes no value"},
      {{"--add-to-xscreensaver=1"}, "option '--add-to-xscreensaver' takes no value"},
      {{"--window-id"}, "option '--window-id' needs a value"},
      {{"--window-id", "0"}, "invalid window id '0': a number such as 0x1e00004"},
      {{"--window-id=0x"}, "invalid window id '0x': a number such as 0x1e00004"},
      {{"--window-id", "12ab"}, "invalid window id '12ab': a number such as 0x1e00004"},
      {{"--window-id", "0x20000000"}, "invalid window id '0x20000000': a number such as 0x1e00004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Options o = parse_options(c.args);
    EXPECT_TRUE(o.exit);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    // The whole text is compared, so a second message after the first mistake would fail too.
    EXPECT_EQ(o.err, "flagshow: " + c.line + "\n" + kHint);
  }
}

// A program without the X screensaver (Windows) takes the same options less the saver's, and its
// help names none of them.
TEST(Options, WindowOnlyHasNoXSaver) {
  const OptionSet set = OptionSet::WindowOnly;
  const Options o = parse_options({"--fullscreen", "--scale=3", "--integer-scale"}, set);
  EXPECT_FALSE(o.exit);
  EXPECT_TRUE(o.fullscreen && o.integer_scale);
  EXPECT_EQ(o.scale, 3);
  for (const char* saver :
       {"--root", "--root=1", "--window-id", "--add-to-xscreensaver", "--remove-from-xscreensaver=1"}) {
    // The 5 is there for --window-id, but the option's name is refused before any value matters,
    // so the message is the same for the options that take none.
    const Options mistake = parse_options({saver, "5"}, set);
    EXPECT_EQ(mistake.status, 2);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The message quotes the argument whole: --root=1 is unknown here, where the full set says
    // that --root takes no value.
    EXPECT_EQ(mistake.err.rfind(std::string("flagshow: unknown option '") + saver + "'\n", 0), 0u)
        << mistake.err;
  }
  EXPECT_EQ(parse_options({"--help"}, set).out, usage_text(set));
  const std::string help = usage_text(set);
  for (const char* name : {"--root", "--window-id", "XSCREENSAVER_WINDOW", "xscreensaver", "terminal"})
    EXPECT_EQ(help.find(name), std::string::npos) << name;
  // A hit on --window cannot come from --window-id here, since the loop above requires that name
  // to be absent.
  for (const char* name : {"--fullscreen", "--window", "--scale N", "--integer-scale", "-h, --help",
                           "--version", "Ctrl+C does in the console"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace flagshow
