#include "show/icon.h"

#include <algorithm>

#include "flags/flags.h"
#include "platform/context.h"
#include "platform/graphics.h"
#include "platform/null.h"
#include "show/globals.h"

namespace flagshow {

std::vector<std::uint8_t> icon_rgba(int size) {
  size = std::max(size, 1);
  NullBackend backend;  // opens at once and never waits: enough to paint one flag off-screen
  Context ctx(&backend);
  ScopedContext scope(ctx);
  int driver = 0, mode = 0;
  initgraph(&driver, &mode, " ");
  // The painter draws over mx and my, which hold nothing before the show has started; the show's
  // own values are put back afterwards.
  const std::int16_t saved[] = {mx, my, x, y};
  mx = static_cast<std::int16_t>(getmaxx());
  my = static_cast<std::int16_t>(getmaxy());
  x = static_cast<std::int16_t>(getmaxx() / 2);
  y = static_cast<std::int16_t>(getmaxy() / 2);
  showindia();
  mx = saved[0], my = saved[1], x = saved[2], y = saved[3];
  const Surface& s = ctx.surface;

  // The 4:3 flag fills the width; the rows above and below it stay transparent.
  const int h = std::max(1, size * kHeight / kWidth);
  const int top = (size - h) / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4, 0);
  for (int oy = 0; oy < h; ++oy) {
    const int y0 = oy * kHeight / h, y1 = std::max(y0 + 1, (oy + 1) * kHeight / h);
    for (int ox = 0; ox < size; ++ox) {
      const int x0 = ox * kWidth / size, x1 = std::max(x0 + 1, (ox + 1) * kWidth / size);
      long r = 0, g = 0, b = 0, n = 0;
      for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
          const Rgb6 c = s.shown(s.pixel(px, py));
          r += to8bit(c.r), g += to8bit(c.g), b += to8bit(c.b), ++n;
        }
      std::uint8_t* p = &out[(static_cast<std::size_t>(top + oy) * size + ox) * 4];
      p[0] = static_cast<std::uint8_t>((r + n / 2) / n);
      p[1] = static_cast<std::uint8_t>((g + n / 2) / n);
      p[2] = static_cast<std::uint8_t>((b + n / 2) / n);
      p[3] = 255;
    }
  }
  return out;
}

}  // namespace flagshow
