// SPDX-License-Identifier: GPL-2.0-or-later
// Flags built around discs. A disc is a circle followed by a full pieslice of the same centre and
// radius; a crescent is a second disc of the same radius painted over the first, offset. Japan and
// Pakistan draw their first outlines before choosing a colour, in the red they are entered with,
// and that red edge is part of their pictures.
#include <cstdint>

#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/globals.h"

namespace flagshow {

// The wheel is a rim and 24 sectors of 5 degrees, one starting every 15 degrees from 3 o'clock,
// so the first covers 0-5 and the last 345-350.
void showindia() {
  setrgbpalette(5, 62, 22, 0);
  setfillstyle(1, 5);
  bar(0, 0, mx, my / 3);
  setfillstyle(1, 15);
  bar(0, my / 3, mx, 2 * my / 3);
  setfillstyle(1, 2);
  bar(0, 2 * my / 3, mx, my);
  setcolor(1);
  circle(mx / 2, my / 2, 80);
  setfillstyle(1, 1);
  for (int i = 0; i < 360; i += 15) {
    pieslice(mx / 2, my / 2, i, i + 5, 80);
  }
}

// A white crescent open to the right: a white disc with a green one 20 pixels further right over
// it, inside a green rectangle on a red field.
void showmald() {
  setfillstyle(1, 4);
  bar(0, 0, mx, my);
  setfillstyle(1, 2);
  bar(mx / 3 - 90, my / 3 - 10, 2 * mx / 3 + 90, 2 * my / 3 + 10);
  setfillstyle(1, 15);
  setcolor(15);
  circle(mx / 2 + 20, my / 2, 70);
  pieslice(mx / 2 + 20, my / 2, 0, 360, 70);
  setcolor(2);
  setfillstyle(1, 2);
  circle(mx / 2 + 40, my / 2, 70);
  pieslice(mx / 2 + 40, my / 2, 0, 360, 70);
}

// The centre goes into the scratch globals x and y; the disc is flooded inside its ring and then
// painted once more as a full sector.
void showbangla() {
  x = static_cast<std::int16_t>(mx / 2);
  y = static_cast<std::int16_t>(my / 2);
  setrgbpalette(5, 0, 20, 0);
  setfillstyle(1, 5);
  bar(0, 0, mx, my);
  setcolor(4);
  circle(x, y, 130);
  setfillstyle(1, 4);
  floodfill(x, y, 4);
  pieslice(x, y, 0, 360, 130);
}

// The field and the crescent's second disc are drawn in colour 5 and turn green together at the
// load that follows them. The star is outlined in white and filled with colour 5, the fill still
// in force, and then flooded white from a point inside its body.
void showpak() {
  // clang-format off
  const std::int16_t poly[] = {415, 130, 465, 150, 456, 197, 489, 166, 532, 183,
                               511, 142, 545, 106, 500, 114, 475, 72, 467, 118};
  // clang-format on
  setfillstyle(1, 15);
  bar(0, 0, 175, my);
  setfillstyle(1, 5);
  bar(175, 0, mx, my);
  circle(420, 200, 130);
  setfillstyle(1, 15);
  pieslice(420, 200, 0, 360, 130);
  circle(475, 155, 130);
  setfillstyle(1, 5);
  setcolor(5);
  pieslice(475, 155, 0, 360, 130);
  setrgbpalette(5, 10, 30, 0);
  setcolor(15);
  fillpoly(10, poly);
  setfillstyle(1, 15);
  floodfill(500, 150, 15);
}

// The ring is drawn in the red the painter is entered with, then the red disc over it.
void showjapan() {
  setfillstyle(1, 15);
  bar(0, 0, mx, my);
  circle(mx / 2, my / 2, 130);
  setfillstyle(1, 4);
  setcolor(4);
  pieslice(mx / 2, my / 2, 0, 360, 130);
}

}  // namespace flagshow
