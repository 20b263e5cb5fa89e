// SPDX-License-Identifier: GPL-2.0-or-later
// The opening: the dedication card with its scattered dots and key wait, then the wave and the
// welcome title.
#include <cmath>
#include <cstdint>

#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

namespace {

// A position below n: 0 to n - 1.
int random(int n) {
  return rand() * n / 32768;
}

// Each dot takes its row from the generator before its column.
void dot(int top, int band, int colour) {
  const int row = random(band) + top;
  const int col = random(mx);
  putpixel(col, row, colour);
}

}  // namespace

void about() {
  setrgbpalette(5, 62, 22, 0);  // saffron
  settextstyle(3, 0, 5);
  settextjustify(1, 1);
  setcolor(14);
  outtextxy(mx / 2, my / 2 - 50, "This program is dedicated");
  setcolor(5);
  outtextxy(mx / 2 - 1, my / 2 - 51, "This program is dedicated");
  setcolor(14);
  outtextxy(mx / 2, my / 2, "to my mother nation INDIA");
  setcolor(15);
  outtextxy(mx / 2 - 1, my / 2 + 1, "to my mother nation INDIA");
  setcolor(14);
  outtextxy(mx / 2, my / 2 + 50, "Which is my inspiration");
  setcolor(2);
  outtextxy(mx / 2 - 1, my / 2 + 51, "Which is my inspiration");
  for (std::int16_t i = 0; i <= 10000; i++) {
    dot(0, my / 3, 5);
    dot(my / 3, my / 3, 15);
    dot(2 * my / 3, my / 3, 2);
    delay(1);
  }
  // Still in the last layer's green.
  outtextxy(mx - 300, my - 30, "Press any key to start");
  getch();
}

void start() {
  about();
  setfillstyle(1, 1);
  for (y = 0; y < my / 2 - 150; y++) {
    for (std::int16_t a = 0; a <= mx; a++) {
      // The same offset for all ten lines of a column; rows truncate toward zero.
      const double s = std::sin(a * 94.2) * 20.0;
      auto at = [s](int base) { return static_cast<int>(base + s); };
      putpixel(a, at(my / 2 + y), 0);
      putpixel(a, at(my / 2 - y), 0);
      putpixel(a, at(my + y), 12);
      putpixel(a, at(my - y), 12);
      putpixel(a, at(y), 12);
      putpixel(a, at(-y), 12);
      putpixel(a, at(my + y + 50), 4);
      putpixel(a, at(my + 50 - y), 4);
      putpixel(a, at(y - 50), 4);
      putpixel(a, at(-50 - y), 4);
    }
    delay(10);
  }
  settextstyle(8, 0, 5);
  settextjustify(1, 1);
  setcolor(11);
  outtextxy(mx / 2, my / 2, "WELCOME TO QUILVANTE");
  setcolor(6);
  outtextxy(mx / 2 - 1, my / 2 + 1, "WELCOME TO QUILVANTE");
  setcolor(14);
  outtextxy(mx / 2 + 1, my / 2 + 1, "WELCOME TO QUILVANTE");
}

}  // namespace flagshow
