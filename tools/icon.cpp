#include "tools/icon.h"

#include <algorithm>

#include "flags/flags.h"
#include "platform/context.h"
#include "platform/null.h"
#include "platform/surface.h"
#include "show/show.h"

namespace flagshow {

std::vector<std::uint8_t> icon_rgba(int size) {
  size = std::max(size, 1);
  NullBackend backend;  // opens at once and never waits: enough to paint one flag off-screen
  Context ctx(&backend);
  ScopedContext scope(ctx);
  // The painter draws over mx and my, which hold nothing before the show has started; the show's
  // own values are put back afterwards.
  const std::int16_t saved[] = {mx, my, x, y};
  openscreen();
  showindia();
  mx = saved[0], my = saved[1], x = saved[2], y = saved[3];

  // The 4:3 flag fills the width; the rows above and below it stay transparent.
  const int h = std::max(1, size * kHeight / kWidth);
  const int top = (size - h) / 2;
  const std::vector<Rgb8> flag = box_filter(ctx.surface, size, h);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4, 0);
  for (int oy = 0; oy < h; ++oy)
    for (int ox = 0; ox < size; ++ox) {
      const Rgb8 c = flag[static_cast<std::size_t>(oy) * size + ox];
      std::uint8_t* p = &out[(static_cast<std::size_t>(top + oy) * size + ox) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    }
  return out;
}

}  // namespace flagshow
