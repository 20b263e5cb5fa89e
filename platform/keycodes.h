// SPDX-License-Identifier: GPL-2.0-or-later
// PC key codes: the one table of what the named keys give the show, for every backend.
//
// A key gives one code (Enter 13, Escape 27, Backspace 8, Tab 9) or two, 0 and then the key's PC
// scan code (the function, cursor and editing keys, Shift+Tab, Alt+letter), as a PC keyboard does.
// Keys are named as a browser's KeyboardEvent.key names them ("ArrowUp", "PageDown", "F5"), so
// the web page looks its events up as they come, and a native backend names its own key symbols
// the same way. F11 is not in the table: it is the fullscreen key everywhere. Printable ASCII
// gives its own code and Ctrl+letter its control code (1-26); those are rules, not table entries.
#pragma once

#include <span>
#include <string_view>

namespace flagshow {

struct PcKey {
  const char* name;
  int first;
  int second;  // -1 for a key of one code
};

// Every named key, with "Shift+Tab" for Tab with Shift.
std::span<const PcKey> pc_keys();
// The key of that name; nullptr for a key that gives no code of its own.
const PcKey* find_pc_key(std::string_view name);
// The PC scan code of the letter key `letter` (a-z or A-Z), which Alt+letter gives after a 0;
// 0 for anything else.
int letter_scan(char letter);
// The table as JSON, for the web page: {"keys": {name: [codes], ...}, "letters": [scan codes of
// A to Z]}.
const char* pc_keys_json();

}  // namespace flagshow
