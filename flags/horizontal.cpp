// SPDX-License-Identifier: GPL-2.0-or-later
// Flags of three horizontal bands. The bands are bounded by rows my/3 and 2*my/3 and painted top
// first, so each later band paints over the row it shares with the band above.
#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/globals.h"

namespace flagshow {

void showgermany() {
  setfillstyle(1, 0);
  bar(0, 0, mx, my / 3);
  setfillstyle(1, 4);
  bar(0, my / 3, mx, 2 * my / 3);
  setfillstyle(1, 14);
  bar(0, 2 * my / 3, mx, my);
  setcolor(15);
  rectangle(0, 0, mx, my);
}

void showlithuania() {
  setfillstyle(1, 14);
  bar(0, 0, mx, my / 3);
  setfillstyle(1, 2);
  bar(0, my / 3, mx, 2 * my / 3);
  setfillstyle(1, 4);
  bar(0, 2 * my / 3, mx, my);
}

void showrussia() {
  setfillstyle(1, 15);
  bar(0, 0, mx, my / 3);
  setfillstyle(1, 5);
  bar(0, my / 3, mx, 2 * my / 3);
  setrgbpalette(5, 3, 15, 22);
  setfillstyle(1, 4);
  bar(0, 2 * my / 3, mx, my);
}

void showyugoslavia() {
  setfillstyle(1, 5);
  bar(0, 0, mx, my / 3);
  setfillstyle(1, 15);
  bar(0, my / 3, mx, 2 * my / 3);
  setrgbpalette(5, 3, 15, 22);
  setfillstyle(1, 4);
  bar(0, 2 * my / 3, mx, my);
}

void showluxembaurg() {
  setfillstyle(1, 4);
  bar(0, 0, mx, my / 3);
  setfillstyle(1, 15);
  bar(0, my / 3, mx, 2 * my / 3);
  setfillstyle(1, 5);
  bar(0, 2 * my / 3, mx, my);
  setrgbpalette(5, 3, 15, 22);
}

void showbulgaria() {
  setfillstyle(1, 15);
  bar(0, 0, mx, my / 3);
  setfillstyle(1, 2);
  bar(0, my / 3, mx, 2 * my / 3);
  setfillstyle(1, 4);
  bar(0, 2 * my / 3, mx, my);
}

void showarmenia() {
  setfillstyle(1, 4);
  bar(0, 0, mx, my / 3);
  setfillstyle(1, 5);
  bar(0, my / 3, mx, 2 * my / 3);
  setrgbpalette(5, 3, 15, 22);
  setfillstyle(1, 6);
  bar(0, 2 * my / 3, mx, my);
  // Register 6 is shown by no colour number (colour 6 shows register 20), so this changes nothing.
  setrgbpalette(6, 20, 17, 1);
}

void showaust() {
  setfillstyle(1, 4);
  bar(0, 0, mx, my / 3);
  setfillstyle(1, 15);
  bar(0, my / 3, mx, 2 * my / 3);
  setfillstyle(1, 4);
  bar(0, 2 * my / 3, mx, my);
}

}  // namespace flagshow
