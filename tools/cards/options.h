// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow-cards' command line, parsed without side effects:
//
//   CardOptions o = parse_card_options(args);   // args without the program name
//   if (o.exit) { write o.out to stdout, o.err to stderr; return o.status; }
//
// `flagshow-cards [--docs] OUTDIR`. Options may come before or after the folder; `--` ends them,
// and "-" is a folder name. The first --help, --version or unknown option, reading left to
// right, decides; a missing, empty or second folder is a mistake once all are read. Help and
// version end with status 0, a mistake with one line naming it, a hint, and status 2.
#pragma once

#include <string>
#include <vector>

namespace flagshow {

struct CardOptions {
  bool docs = false;   // only the documentation's pictures
  std::string folder;  // where the cards go, without trailing slashes

  bool exit = false;  // print out and err, then end with status; write nothing
  int status = 0;
  std::string out, err;
};

CardOptions parse_card_options(const std::vector<std::string>& args);

// What --help prints.
std::string card_usage_text();

}  // namespace flagshow
