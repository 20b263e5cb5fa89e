// SPDX-License-Identifier: GPL-2.0-or-later
// The closing card: the credits on a colour-1 field, whose register then fades from blue through
// grey to yellow.
#include <cstdint>

#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

void end() {
  setfillstyle(1, 1);
  bar(0, 0, mx, my);
  settextstyle(8, 0, 5);
  settextjustify(1, 1);
  setcolor(11);
  outtextxy(mx / 2, my / 2 - 50, "Programmed by:");
  setcolor(3);
  outtextxy(mx / 2, my / 2, "ZEMBORATHIL & QUENDRO");
  setcolor(4);
  outtextxy(mx / 2 - 1, my / 2 + 1, "ZEMBORATHIL & QUENDRO");
  setcolor(9);
  outtextxy(mx / 2 + 1, my / 2 + 1, "ZEMBORATHIL & QUENDRO");
  // Only the field shows register 1, so the text keeps its colours. The first load's blue of 64
  // is held at full intensity by the register.
  for (std::int16_t i = 0; i <= 63; i++) {
    setrgbpalette(1, i, i, 64 - i);
    delay(100);
  }
  sleep(2);
}

}  // namespace flagshow
