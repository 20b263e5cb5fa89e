// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow-record's command line: what each option sets, and the status and messages of --help,
// --version and every kind of mistake.
#include "tools/record/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show/version.h"

namespace flagshow::record {
namespace {

using namespace std::chrono_literals;

// Closes the error text of each row in the mistakes table. The comparison there is exact, so the
// wording and the final newline both count.
const char kHint[] = "Try 'flagshow-record --help' for more information.\n";

// Both spellings, "--fps 25" and "--scale=3", must work, and options may follow the path. When an
// option is repeated the last one wins: "--fps=1000 --fps 1" gives 1. Leading zeros stay decimal,
// so "008" is 8. After "--" even "--fps" is a path, and so is a lone "-".
TEST(RecordOptions, WhatTheySet) {
  // Rows without --keys take their expected keys from here, so a new default script needs no edit
  // in the table. The default rate 60 and scale 1 are written out, so changing those fails here.
  const RecordOptions defaults;
  struct Case {
    std::vector<std::string> args;
    std::string path;
    int fps, scale;
    bool constant_rate;
    // Keys keep the order given, unsorted: "2,1,.5,3." gives 2 s, 1 s, 500 ms and 3 s. An empty
    // "--keys=" means no keys at all, not the default ones. Nine decimals are kept to the
    // nanosecond.
    std::vector<nanoseconds> keys;
    // Empty when --until is not given. The upper limit is inclusive: "1000000.000" is accepted.
    std::optional<nanoseconds> until;
  } cases[] = {
      {{"x.mp4"}, "x.mp4", 60, 1, false, defaults.script.keys, std::nullopt},
      {{"--fps", "25", "--scale=3", "x.mkv"}, "x.mkv", 25, 3, false, defaults.script.keys, std::nullopt},
      {{"--fps=1000", "--fps", "1", "a.gif"}, "a.gif", 1, 1, false, defaults.script.keys, std::nullopt},
      {{"--scale", "008", "a.webp"}, "a.webp", 60, 8, false, defaults.script.keys, std::nullopt},
      {{"--constant-rate", "v.webm"}, "v.webm", 60, 1, true, defaults.script.keys, std::nullopt},
      {{"--keys", "10.001,17", "--until", "28", "c.mp4"}, "c.mp4", 60, 1, false, {10001ms, 17s}, 28s},
      {{"--keys=", "--until=0.5", "c.mp4"}, "c.mp4", 60, 1, false, {}, 500ms},
      {{"--keys", "2,1,.5,3.", "c.mp4"}, "c.mp4", 60, 1, false, {2s, 1s, 500ms, 3s}, std::nullopt},
      {{"--keys", "1000000,999999.999999999", "--until", "1000000.000", "c.mp4"},
       "c.mp4",
       60,
       1,
       false,
       {1'000'000s, 999'999'999'999'999ns},
       1'000'000s},
      {{"--", "--fps"}, "--fps", 60, 1, false, defaults.script.keys, std::nullopt},
      {{"-"}, "-", 60, 1, false, defaults.script.keys, std::nullopt},
      {{"x.mp4", "--fps", "30"}, "x.mp4", 30, 1, false, defaults.script.keys, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RecordCommand r = parse_record_options(c.args);
    EXPECT_FALSE(r.exit);
    // Joining the two streams checks with one comparison that both are empty.
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.options.path, c.path);
    EXPECT_EQ(r.options.fps, c.fps);
    EXPECT_EQ(r.options.scale, c.scale);
    EXPECT_EQ(r.options.constant_rate, c.constant_rate);
    EXPECT_EQ(r.options.script.keys, c.keys);
    EXPECT_EQ(r.options.script.until, c.until);
  }
}

// Parsing stops at the help or version option, so the "--bogus" after it is not reported, while
// valid words before it do no harm.
TEST(RecordOptions, HelpAndVersionEndAtOnce) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"--fps", "2", "--help", "--bogus"}, {"x", "-h"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RecordCommand r = parse_record_options(args);
    EXPECT_TRUE(r.exit);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, record_usage_text());
    EXPECT_EQ(r.err, "");
  }
  const RecordCommand v = parse_record_options({"--version", "--bogus"});
  EXPECT_TRUE(v.exit);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, flagshow::version_text("flagshow-record"));
  // The checks above compare the help with its own source, so they would pass on any text. This
  // search makes sure that each of these options and extensions is really mentioned.
  for (const char* name : {"--fps N", "--scale N", "--keys LIST", "--until T", "--constant-rate",
                           "-h, --help", "--version", ".mp4", ".webm", ".mkv", ".gif", ".webp", ".apng"})
    EXPECT_NE(record_usage_text().find(name), std::string::npos) << name;
}

// A value is quoted as given, and for a list only the faulty item: "1,x" names 'x', "1,,2" names
// ''. The word after an option is its value even with a leading dash, so "--scale -1" is a range
// error, not an unknown option. An empty value is also out of range, whereas "--fps" as the last
// word lacks one.
TEST(RecordOptions, MistakesNameWhatIsWrongAndEndWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    // The message alone; the program's name, the newline and the hint are added in the comparison.
    std::string line;
  } cases[] = {
      {{}, "missing OUTFILE"},
      {{"--fps", "2"}, "missing OUTFILE"},
      {{"--bogus", "x.mp4"}, "unknown option '--bogus'"},
      {{"-x", "x.mp4"}, "unknown option '-x'"},
      {{"--fps", "0", "x.mp4"}, "--fps: '0' is not a whole number from 1 to 1000"},
      {{"--fps=1001", "x.mp4"}, "--fps: '1001' is not a whole number from 1 to 1000"},
      {{"--fps", "6x", "x.mp4"}, "--fps: '6x' is not a whole number from 1 to 1000"},
      {{"--fps", "", "x.mp4"}, "--fps: '' is not a whole number from 1 to 1000"},
      {{"--fps", "999999", "x.mp4"}, "--fps: '999999' is not a whole number from 1 to 1000"},
      {{"--scale", "9", "x.mp4"}, "--scale: '9' is not a whole number from 1 to 8"},
      {{"--scale", "-1", "x.mp4"}, "--scale: '-1' is not a whole number from 1 to 8"},
      {{"--keys", "1,x", "x.mp4"}, "--keys: 'x' is not a time in seconds from 0 to 1000000"},
      {{"--keys", "1,,2", "x.mp4"}, "--keys: '' is not a time in seconds from 0 to 1000000"},
      {{"--keys", "-1", "x.mp4"}, "--keys: '-1' is not a time in seconds from 0 to 1000000"},
      {{"--keys", "1.0000000001", "x.mp4"},
       "--keys: '1.0000000001' is not a time in seconds from 0 to 1000000"},
      {{"--keys", "1000001", "x.mp4"}, "--keys: '1000001' is not a time in seconds from 0 to 1000000"},
      {{"--keys", "1000000.5", "x.mp4"}, "--keys: '1000000.5' is not a time in seconds from 0 to 1000000"},
      {{"--until", "0", "x.mp4"}, "--until: '0' is not a time in seconds above 0, at most 1000000"},
      {{"--until", "1e3", "x.mp4"}, "--until: '1e3' is not a time in seconds above 0, at most 1000000"},
      {{"--until", "1000001", "x.mp4"},
       "--until: '1000001' is not a time in seconds above 0, at most 1000000"},
      {{"--constant-rate=1", "x.mp4"}, "option '--constant-rate' takes no value"},
      {{"--help=x"}, "option '--help' takes no value"},
      {{"a.mp4", "b.mp4"}, "unexpected argument 'b.mp4'"},
      {{"x.mp4", "--fps"}, "option '--fps' needs a value"},
      {{"--bogus", "--help"}, "unknown option '--bogus'"},  // the first word decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RecordCommand r = parse_record_options(c.args);
    EXPECT_TRUE(r.exit);
    // Status 2 sets a usage mistake apart from a recording that fails, which reports 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "flagshow-record: " + c.line + "\n" + kHint);
  }
}

}  // namespace
}  // namespace flagshow::record
