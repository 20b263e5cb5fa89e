// SPDX-License-Identifier: GPL-2.0-or-later
// The caption card: a veil of light-grey dots over the finished flag, then the country's name in
// three layers, red on top.
#include <cstdint>

#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

void dimscr(const char* name) {
  // One dot in every 2 x 2 block, column pairs from both edges in toward the centre.
  for (std::int16_t i = 0; i <= mx / 2; i += 2) {
    for (std::int16_t j = 0; j <= my; j += 2) {
      putpixel(i + 1, j, 7);
      putpixel(mx - i, j, 7);
    }
  }
  settextstyle(10, 0, 7);
  if (textwidth(name) > mx) settextstyle(10, 0, 5);  // too wide for the surface at size 7
  settextjustify(1, 1);
  setcolor(14);
  outtextxy(mx / 2, my / 2, name);
  setcolor(6);
  outtextxy(mx / 2 - 1, my / 2 + 1, name);
  setcolor(4);
  outtextxy(mx / 2 + 1, my / 2 + 1, name);
}

}  // namespace flagshow
