// SPDX-License-Identifier: GPL-2.0-or-later
// Flags built from crosses. The Nordic crosses share one layout: a cross centred a third of the
// way across at (mx/3, my/2) with arms 61 pixels wide, and, for Iceland and Norway, corner fields
// that stop 40 pixels short of the centre lines so a 9-pixel strip of the field stays between
// them and the cross. Everything but the United Kingdom is bars painted back to front.
#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/globals.h"

namespace flagshow {

void showswiz() {
  setfillstyle(1, 4);
  bar(0, 0, 2 * mx / 3, my);
  setfillstyle(1, 15);
  bar(2 * mx / 3, 0, mx, my);
  bar(mx / 3 - 30, 80, mx / 3 + 30, my - 80);
  bar(80, my / 2 - 30, 2 * mx / 3 - 80, my / 2 + 30);
}

void showice() {
  setfillstyle(1, 15);
  bar(0, 0, mx, my);
  setfillstyle(1, 4);
  bar(0, my / 2 - 30, mx, my / 2 + 30);
  bar(mx / 3 - 30, 0, mx / 3 + 30, my);
  setfillstyle(1, 5);
  setrgbpalette(5, 3, 15, 22);
  bar(0, 0, mx / 3 - 40, my / 2 - 40);
  bar(0, my / 2 + 40, mx / 3 - 40, my);
  bar(mx / 3 + 40, 0, mx, my / 2 - 40);
  bar(mx / 3 + 40, my / 2 + 40, mx, my);
}

// The cross is painted in colour 5 before its load, so it shows the previous load of register 5
// until then.
void shownorway() {
  setfillstyle(1, 15);
  bar(0, 0, mx, my);
  setfillstyle(1, 5);
  bar(0, my / 2 - 30, mx, my / 2 + 30);
  bar(mx / 3 - 30, 0, mx / 3 + 30, my);
  setfillstyle(1, 4);
  setrgbpalette(5, 3, 15, 22);
  bar(0, 0, mx / 3 - 40, my / 2 - 40);
  bar(0, my / 2 + 40, mx / 3 - 40, my);
  bar(mx / 3 + 40, 0, mx, my / 2 - 40);
  bar(mx / 3 + 40, my / 2 + 40, mx, my);
}

void showden() {
  setfillstyle(1, 4);
  bar(0, 0, mx, my);
  setfillstyle(1, 15);
  bar(0, my / 2 - 30, mx, my / 2 + 30);
  bar(mx / 3 - 30, 0, mx / 3 + 30, my);
}

void showswed() {
  setfillstyle(1, 3);
  bar(0, 0, mx, my);
  setfillstyle(1, 14);
  bar(0, my / 2 - 30, mx, my / 2 + 30);
  bar(mx / 3 - 30, 0, mx / 3 + 30, my);
}

// Each diagonal band is a strip between two parallel lines that run off the surface, so the
// surface edges close it; a flood fill from a corner seed paints it. The second band of each
// colour is crossed by the first, whose pixels are the border colour, so it takes one fill from
// each of its two corners. The fills move only between horizontal and vertical neighbours and so
// never leak through the one-pixel diagonal lines.
void showuk() {
  setfillstyle(1, 1);
  bar(0, 0, mx, my);
  setcolor(15);
  setfillstyle(1, 15);
  line(0, -50, mx + 50, my);
  line(-50, 0, mx, my + 50);
  floodfill(1, 1, 15);
  line(-50, my, mx, -50);
  line(0, my + 50, mx + 50, 0);
  floodfill(mx - 1, 1, 15);
  floodfill(1, my - 1, 15);
  setfillstyle(1, 4);
  setcolor(4);
  line(0, -25, mx + 25, my);
  line(-25, 0, mx, my + 25);
  floodfill(1, 1, 4);
  line(-25, my, mx, -25);
  line(0, my + 25, mx + 25, 0);
  floodfill(mx - 1, 1, 4);
  floodfill(1, my - 1, 4);
  setfillstyle(1, 15);
  bar(mx / 2 - 50, 0, mx / 2 + 50, my);
  bar(0, my / 2 - 50, mx, my / 2 + 50);
  setfillstyle(1, 4);
  bar(mx / 2 - 25, 0, mx / 2 + 25, my);
  bar(0, my / 2 - 25, mx, my / 2 + 25);
}

// Nine bands at k*my/9, the last white one ending at my - my/9. The screen is filled blue and only
// the white parts are painted: bands 2 and 4 right of the canton, bands 6 and 8 across, then the
// canton's cross.
void showgreece() {
  setfillstyle(1, 5);
  setrgbpalette(5, 0, 10, 60);
  bar(0, 0, mx, my);
  setfillstyle(1, 15);
  bar(mx / 3, my / 9, mx, 2 * my / 9);
  bar(mx / 3, 3 * my / 9, mx, 4 * my / 9);
  bar(0, 5 * my / 9, mx, 6 * my / 9);
  bar(0, 7 * my / 9, mx, my - my / 9);
  bar(0, 2 * my / 9, mx / 3, 3 * my / 9);
  bar(mx / 6 - my / 18, 0, mx / 6 + my / 18, 5 * my / 9);
}

}  // namespace flagshow
