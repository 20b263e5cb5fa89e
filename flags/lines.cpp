// SPDX-License-Identifier: GPL-2.0-or-later
// Flags built from one-pixel lines and flood fills. Every line is a closed barrier for the fills
// that follow it, and every seed lies strictly inside the region it colours.
#include <cstdint>

#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/globals.h"

namespace flagshow {

// White hoist, red fly, a serrated edge between them. The fills are bounded by red, so the
// surface is cleared first: red left over from the caption card would stop them.
void showbahr() {
  int dx = 20;
  cleardevice();
  setcolor(4);
  for (y = 0; y <= my; y += 20) {
    line(150 + dx, y, 150 - dx, y + 20);
    dx = -dx;
  }
  setfillstyle(1, 4);
  floodfill(200, 20, 4);
  setfillstyle(1, 15);
  floodfill(10, 200, 4);
}

// The sides are drawn in colour 5 before register 5 is loaded; they take the blue with the load.
void showczick() {
  setfillstyle(1, 15);
  bar(0, 0, mx, my);
  setfillstyle(1, 4);
  bar(0, my / 2, mx, my);
  setcolor(5);
  line(0, 0, mx / 2 - 50, my / 2);
  line(0, my, mx / 2 - 50, my / 2);
  setrgbpalette(5, 3, 15, 23);
  setfillstyle(1, 5);
  floodfill(10, 10, 5);
}

void showsudan() {
  setfillstyle(1, 4);
  bar(0, 0, mx, my / 3);
  setfillstyle(1, 15);
  bar(0, my / 3, mx, 2 * my / 3);
  setfillstyle(1, 0);
  bar(0, 2 * my / 3, mx, my);
  setcolor(2);
  line(0, 0, mx / 3, my / 2);
  line(0, my, mx / 3, my / 2);
  setfillstyle(1, 2);
  floodfill(10, 30, 2);
}

// Four triangles on a yellow field; the yellow left between them is the saltire.
void showjamica() {
  setfillstyle(1, 14);
  bar(0, 0, mx, my);
  setcolor(0);
  line(0, 50, mx / 2 - 50, my / 2);
  line(0, my - 50, mx / 2 - 50, my / 2);
  line(mx, 50, mx / 2 + 50, my / 2);
  line(mx, my - 50, mx / 2 + 50, my / 2);
  setfillstyle(1, 0);
  floodfill(1, 150, 0);
  floodfill(mx - 1, 150, 0);
  setcolor(2);
  line(50, 0, mx / 2, my / 2 - 50);
  line(mx - 50, 0, mx / 2, my / 2 - 50);
  line(50, my, mx / 2, my / 2 + 50);
  line(mx - 50, my, mx / 2, my / 2 + 50);
  setfillstyle(1, 2);
  floodfill(150, 1, 2);
  floodfill(150, my - 1, 2);
}

// The white band, painted last, cuts the black triangle's tip off into a trapezoid.
void showkuyt() {
  setfillstyle(1, 2);
  bar(0, 0, mx, my);
  setfillstyle(1, 4);
  bar(0, 2 * my / 3, mx, my);
  setcolor(0);
  line(0, 0, mx / 3, my / 2);
  line(0, my, mx / 3, my / 2);
  setfillstyle(1, 0);
  floodfill(10, 30, 0);
  setfillstyle(1, 15);
  bar(mx / 3 - 70, my / 3, mx, 2 * my / 3);
}

// The fill is bounded by green, so the black triangle keeps its green sides.
void showbahama() {
  setfillstyle(1, 9);
  bar(0, 0, mx, my / 3);
  setfillstyle(1, 14);
  bar(0, my / 3, mx, 2 * my / 3);
  setfillstyle(1, 9);
  bar(0, 2 * my / 3, mx, my);
  setcolor(2);
  line(0, 0, mx / 3, my / 2);
  line(0, my, mx / 3, my / 2);
  setfillstyle(1, 0);
  floodfill(10, 30, 2);
}

void showkango() {
  setfillstyle(1, 14);
  bar(0, 0, mx, my);
  setcolor(2);
  line(0, my, mx / 2, 0);
  setfillstyle(1, 2);
  floodfill(10, 10, 2);
  setcolor(4);
  line(mx, 0, mx / 2, my);
  setfillstyle(1, 4);
  floodfill(600, 400, 4);
}

// Wedges fanning out from the bottom-left corner, each filled as soon as the line below it is down;
// the last wedge along the bottom edge keeps the white field.
void showseyche() {
  setfillstyle(1, 15);
  bar(0, 0, mx, my);
  setcolor(1);
  line(0, my, mx / 2, 0);
  setfillstyle(1, 1);
  floodfill(10, 10, 1);
  setcolor(1);
  line(0, my, mx, 0);
  setfillstyle(1, 14);
  floodfill(mx - 10, 2, 1);
  setcolor(1);
  line(0, my, mx, 2 * my / 3);
  setfillstyle(1, 4);
  floodfill(mx - 10, 2 * my / 3, 1);
  setcolor(1);
  line(0, my, mx, my - 50);
  setfillstyle(1, 2);
  floodfill(mx - 10, my - 50, 1);
}

}  // namespace flagshow
