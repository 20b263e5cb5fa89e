// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow-record's command line, parsed without side effects:
//
//   RecordCommand c = parse_record_options(args);   // args without the program name
//   if (c.exit) { write c.out to stdout, c.err to stderr; return c.status; }
//
// GNU conventions: long options, `--fps N` or `--fps=N`, `--` ends the options, `-` is a file
// name. The first --help, --version or mistake, reading left to right, decides: help and version
// end with status 0, a mistake with one line naming it, a hint, and status 2.
#pragma once

#include <string>
#include <vector>

#include "tools/record/record.h"

namespace flagshow::record {

struct RecordCommand {
  RecordOptions options;  // options.path is OUTFILE

  bool exit = false;  // print out and err, then end with status; no video
  int status = 0;
  std::string out, err;
};

RecordCommand parse_record_options(const std::vector<std::string>& args);

// What --help prints.
std::string record_usage_text();

}  // namespace flagshow::record
