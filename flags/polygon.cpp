// SPDX-License-Identifier: GPL-2.0-or-later
// Flags with emblems from fixed vertex lists: a stamped star block, a filled star and a star of
// two thick outlined triangles. Vertices are absolute positions on the 640 x 480 surface.
#include <cstdint>
#include <cstdlib>

#include "flags/flags.h"
#include "flags/star_buffer.h"
#include "platform/graphics.h"
#include "show/globals.h"

namespace flagshow {

StarBufferAlloc star_buffer_alloc = std::malloc;

// One star is drawn on the cleared surface, captured with its black surroundings, painted over
// by the flag, and stamped onto the canton with OR: black keeps the blue, white stays white.
// The buffer lives for this call only. Without a buffer the flag is painted without its stars.
void showusa() {
  const std::int16_t poly[] = {309, 170, 330, 171, 314, 181, 320, 164, 327, 182};
  clearviewport();
  setfillstyle(1, 15);
  setcolor(15);
  fillpoly(5, poly);
  floodfill(320, 175, 15);
  const unsigned size = imagesize(308, 163, 331, 183);
  void* img = size ? star_buffer_alloc(size) : nullptr;
  if (img) getimage(308, 163, 331, 183, img);
  setfillstyle(1, 4);
  bar(0, 0, mx, my);
  setfillstyle(1, 15);
  for (int i = 0; i <= 5; ++i) bar(0, i * my / 6 + 20, mx, i * my / 6 + my / 12 + 20);
  setfillstyle(1, 1);
  bar(0, 0, mx / 2 - 35, my / 2 - 15);
  if (img) {
    for (int i = 0; i <= 5; ++i)
      for (int j = 0; j <= 3; ++j) putimage(i * 40 + (j % 2) * 20 + 20, j * 50 + 20, img, 2);
  }
  std::free(img);
}

// No colour is set: the star's outline is drawn in the red the painter is entered with, the
// canton's own colour, so only the white fill stands out.
void showtogo() {
  // clang-format off
  const std::int16_t poly[] = {100, 130, 150, 150, 140, 197, 175, 166, 217, 183,
                               196, 142, 230, 106, 185, 114, 160, 72, 150, 118,
                               0, 0};  // the last vertex is not part of the star
  // clang-format on
  setfillstyle(1, 2);
  bar(0, 0, mx, my / 5);
  bar(0, 2 * my / 5, mx, 3 * my / 5);
  bar(0, 4 * my / 5, mx, my);
  setfillstyle(1, 14);
  bar(0, my / 5, mx, 2 * my / 5);
  bar(0, 3 * my / 5, mx, 4 * my / 5);
  setfillstyle(1, 4);
  bar(0, 0, mx / 2, 3 * my / 5);
  setfillstyle(1, 15);
  fillpoly(10, poly);
}

// Each triangle is outlined twice, the second time 3 pixels lower, with three-pixel lines; the
// one-pixel lines every other painter relies on are restored at the end.
void showisrael() {
  const std::int16_t poly1[] = {320, 100, 200, 320, 440, 320, 320, 100};
  const std::int16_t poly2[] = {320, 380, 200, 160, 440, 160, 320, 380};
  const std::int16_t poly3[] = {320, 103, 200, 323, 440, 323, 320, 103};
  const std::int16_t poly4[] = {320, 383, 200, 163, 440, 163, 320, 383};
  setfillstyle(1, 15);
  bar(0, 0, mx, my);
  setrgbpalette(5, 0, 10, 60);
  setfillstyle(1, 5);
  bar(0, 40, mx, 90);
  bar(0, my - 40, mx, my - 90);
  setlinestyle(0, 3, 3);
  setcolor(5);
  drawpoly(4, poly1);
  drawpoly(4, poly2);
  drawpoly(4, poly3);
  drawpoly(4, poly4);
  setlinestyle(0, 1, 1);
}

}  // namespace flagshow
