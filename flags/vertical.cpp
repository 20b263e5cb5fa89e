// SPDX-License-Identifier: GPL-2.0-or-later
// Flags of three vertical bands, and flags of a field with a hoist stripe or a canton. The bands
// are bounded by columns mx/3 and 2*mx/3 and painted left first, so each later band paints over
// the column it shares with the band to its left.
#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/globals.h"

namespace flagshow {

void showitaly() {
  setfillstyle(1, 2);
  bar(0, 0, mx / 3, my);
  setfillstyle(1, 15);
  bar(mx / 3, 0, 2 * mx / 3, my);
  setfillstyle(1, 4);
  bar(2 * mx / 3, 0, mx, my);
}

void showbel() {
  setfillstyle(1, 0);
  bar(0, 0, mx / 3, my);
  setfillstyle(1, 5);
  bar(mx / 3, 0, 2 * mx / 3, my);
  setrgbpalette(5, 30, 40, 0);
  setfillstyle(1, 4);
  bar(2 * mx / 3, 0, mx, my);
  setcolor(15);
  rectangle(0, 0, mx, my);
}

void showchad() {
  setfillstyle(1, 1);
  bar(0, 0, mx / 3, my);
  setfillstyle(1, 14);
  bar(mx / 3, 0, 2 * mx / 3, my);
  setfillstyle(1, 4);
  bar(2 * mx / 3, 0, mx, my);
}

void showfran() {
  setfillstyle(1, 1);
  bar(0, 0, mx / 3, my);
  setfillstyle(1, 15);
  bar(mx / 3, 0, 2 * mx / 3, my);
  setfillstyle(1, 4);
  bar(2 * mx / 3, 0, mx, my);
}

void showmadag() {
  setfillstyle(1, 15);
  bar(0, 0, mx, my);
  setfillstyle(1, 4);
  bar(mx / 3, 0, mx, my);
  setfillstyle(1, 2);
  bar(mx / 3, my / 2, mx, my);
}

// The cross sits at fixed positions inside the canton, a little right of and below its centre.
void showtonga() {
  setfillstyle(1, 4);
  bar(0, 0, mx, my);
  setfillstyle(1, 15);
  bar(0, 0, mx / 3, my / 2);
  setfillstyle(1, 4);
  bar(80, 10, 140, my / 2 - 10);
  bar(10, 90, mx / 3 - 10, 150);
}

// The frame is drawn first and the field inside it; the black block keeps the frame's top and
// left lines but meets the field directly on its right.
void showgeorgia() {
  setcolor(15);
  rectangle(0, 0, mx, my);
  setfillstyle(1, 4);
  bar(1, 1, mx - 1, my - 1);
  setfillstyle(1, 15);
  bar(0, 0, mx / 3, my / 2);
  setfillstyle(1, 0);
  bar(1, 1, mx / 3, (my / 2) / 2);
}

}  // namespace flagshow
