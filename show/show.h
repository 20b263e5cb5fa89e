// SPDX-License-Identifier: GPL-2.0-or-later
// The show: its globals, its table of flags and the procedures of its cards.
#pragma once

#include <array>
#include <cstdint>

#include "show/globals.h"

namespace flagshow {

struct ShowEntry {
  void (*painter)();
  int pause;  // seconds after the painter
  const char* caption;
};

extern const std::array<ShowEntry, 38> show_table;

// The show's entry: opens the surface, plays the opening, walks the table until a key is waiting
// after a flag, then plays the closing card and returns.
void main();

// Opens the surface as the show does at start-up, auto-detecting the display, and sets the globals:
// mx and my to the largest x and y, x and y to the centre.
void openscreen();

void start();                   // dedication card, key wait, wave and title
void about();                   // the dedication card and its key wait
void dimscr(const char* name);  // the caption card over a finished flag
void end();                     // the closing card

}  // namespace flagshow
