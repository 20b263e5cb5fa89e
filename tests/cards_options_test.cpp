// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow-cards' command line: what each argument sets, and the status and messages of --help,
// --version and every kind of mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show/version.h"
#include "tools/cards/options.h"

namespace flagshow {
namespace {

// Runs argument lists through parse_card_options and compares the whole result: the settings when
// the program is to run, or the status and both output texts when it is to exit. The second test
// compares the help and version texts with the functions that make them.
TEST(CardOptions, Table) {
  const std::string hint = "\nTry 'flagshow-cards --help' for more information.\n";
  // Some rows differ only in order or spelling, and that is their point. Trailing slashes are
  // dropped from "out///", but "/" stays whole. An unknown option ends the parse at once, while a
  // second folder does not: "a b --help" still gives help, so surplus folders are reported only if
  // no help or version request follows.
  struct Case {
    std::vector<std::string> args;
    int status;  // -1: runs
    bool docs;
    std::string folder;  // or the message, for a mistake
  } cases[] = {
      {{"out"}, -1, false, "out"},
      {{"--docs", "out"}, -1, true, "out"},
      {{"out", "--docs"}, -1, true, "out"},
      {{"out///"}, -1, false, "out"},
      {{"/"}, -1, false, "/"},
      {{"-"}, -1, false, "-"},
      {{"--", "--docs"}, -1, false, "--docs"},
      {{"--docs", "--", "-x"}, -1, true, "-x"},
      {{}, 2, false, "missing output folder"},
      {{"--docs"}, 2, false, "missing output folder"},
      {{""}, 2, false, "the output folder's name is empty"},
      {{"a", "b"}, 2, false, "more than one output folder: 'b'"},
      {{"--bogus", "out"}, 2, false, "unknown option '--bogus'"},
      {{"-x"}, 2, false, "unknown option '-x'"},
      {{"--docs=yes", "out"}, 2, false, "option '--docs' takes no value"},
      {{"--help=1"}, 2, false, "option '--help' takes no value"},
      {{"--bogus", "--help"}, 2, false, "unknown option '--bogus'"},  // the first decides
      {{"a", "b", "--help"}, 0, false, ""},
      {{"--version", "--bogus"}, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CardOptions o = parse_card_options(c.args);
    // The docs column is compared only here; in rows that exit its false is just a filler.
    if (c.status < 0) {
      EXPECT_FALSE(o.exit);
      EXPECT_EQ(o.docs, c.docs);
      EXPECT_EQ(o.folder, c.folder);
      // The joined text is empty only if both strings are.
      EXPECT_EQ(o.out + o.err, "");
    } else if (c.status == 2) {
      EXPECT_TRUE(o.exit);
      EXPECT_EQ(o.status, 2);
      // For a mistake, folder holds the message; the hint begins with the newline that ends the
      // message's line.
      EXPECT_EQ(o.err, "flagshow-cards: " + c.folder + hint);
      EXPECT_EQ(o.out, "");
    } else {
      EXPECT_TRUE(o.exit);
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(o.err, "");
      // Only some output is required here, since the table does not say which of the two texts a
      // row prints.
      EXPECT_NE(o.out, "");
    }
  }
}

TEST(CardOptions, HelpAndVersion) {
  for (const char* h : {"--help", "-h"}) {
    const CardOptions o = parse_card_options({"--docs", h});
    EXPECT_EQ(o.out, card_usage_text());
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(o.out.rfind("Usage: flagshow-cards [--docs] OUTDIR\n", 0), 0u);
  }
  EXPECT_EQ(parse_card_options({"--version"}).out, flagshow::version_text("flagshow-cards"));
  for (const char* option : {"--docs", "--help", "--version"})
    EXPECT_NE(card_usage_text().find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace flagshow
