// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/cards/options.h"

#include "show/version.h"

namespace flagshow {

namespace {

// Builds the result for a mistake: out stays empty, so stdout gets nothing, and since the parser
// returns this fresh object, a --docs read earlier is dropped.
CardOptions refuse(const std::string& line) {
  CardOptions o;
  o.exit = true;
  o.status = 2;
  o.err = "flagshow-cards: " + line + "\nTry 'flagshow-cards --help' for more information.\n";
  return o;
}

// Ends the run like refuse(), but leaves status at its default 0 and err empty.
CardOptions answer(std::string out) {
  CardOptions o;
  o.exit = true;
  o.out = std::move(out);
  return o;
}

}  // namespace

std::string card_usage_text() {
  return "Usage: flagshow-cards [--docs] OUTDIR\n"
         "Plays the flag show without a window and writes every card as a 640 x 480 PNG in OUTDIR\n"
         "(created when missing): dedication.png, title.png, flag-NN-NAME.png and caption-NN-NAME.png\n"
         "for the 38 flags, and closing.png. Existing cards are replaced; a card is only ever\n"
         "its old or its new self, and an interrupted run leaves no other file behind.\n"
         "\n"
         "  --docs     write only the pictures for the documentation: a few cards and flags.png,\n"
         "             a contact sheet of all 38 flags\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n";
}

CardOptions parse_card_options(const std::vector<std::string>& args) {
  CardOptions o;
  std::vector<std::string> folders;
  // Cleared by the first "--"; after that even "--help" or another "--" is taken as a folder name.
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--help" || a == "-h")) {
      return answer(card_usage_text());
    } else if (options && a == "--version") {
      return answer(version_text("flagshow-cards"));
    } else if (options && a == "--docs") {
      o.docs = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      // "--docs=yes" gives "--docs", which differs from the argument and is refused as taking no
      // value. Without '=', find() returns npos and substr() keeps the whole argument, so name
      // equals a.
      const std::string name = a.substr(0, a.find('='));
      if (name != a && (name == "--docs" || name == "--help" || name == "--version"))
        return refuse("option '" + name + "' takes no value");
      return refuse("unknown option '" + a + "'");
    } else {
      // A lone "-" and an empty argument also land here, because the option test needs more than
      // one character.
      folders.push_back(a);
    }
  }
  if (folders.empty()) return refuse("missing output folder");
  if (folders.size() > 1) return refuse("more than one output folder: '" + folders[1] + "'");
  // Trailing slashes are then cut down to the last character: "cards//" becomes "cards", but "//"
  // becomes "/", not an empty name.
  o.folder = folders[0];
  if (o.folder.empty()) return refuse("the output folder's name is empty");
  while (o.folder.size() > 1 && o.folder.back() == '/') o.folder.pop_back();
  return o;
}

}  // namespace flagshow
