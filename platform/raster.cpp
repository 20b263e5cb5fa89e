// Placeholder raster: bar and a plain line only, until the full routines land.
#include "platform/raster.h"

#include <algorithm>
#include <cstdlib>

namespace flagshow::raster {

void bar(Surface& s, int left, int top, int right, int bottom, int colour) {
  const int l = std::max(std::min(left, right), 0), r = std::min(std::max(left, right), kWidth - 1);
  const int t = std::max(std::min(top, bottom), 0), b = std::min(std::max(top, bottom), kHeight - 1);
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x) s.put(x, y, colour);
}

void line(Surface& s, int x0, int y0, int x1, int y1, int colour, int) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    s.put(x0, y0, colour);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
}

void rectangle(Surface& s, int l, int t, int r, int b, int c, int th) {
  line(s, l, t, r, t, c, th);
  line(s, r, t, r, b, c, th);
  line(s, r, b, l, b, c, th);
  line(s, l, b, l, t, c, th);
}
void circle(Surface&, int, int, int, int, int) {}
void pieslice(Surface&, int, int, int, int, int, int, int, int) {}
void fillpoly(Surface&, int, const std::int16_t*, int, int, int) {}
void drawpoly(Surface&, int, const std::int16_t*, int, int) {}
void floodfill(Surface&, int, int, int, int) {}
unsigned imagesize(int, int, int, int) { return 0; }
void getimage(const Surface&, int, int, int, int, void*) {}
void putimage(Surface&, int, int, const void*, int) {}

}  // namespace flagshow::raster
