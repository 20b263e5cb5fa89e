// SPDX-License-Identifier: GPL-2.0-or-later
#include "show/icon.h"

#include <algorithm>

#include "flags/flags.h"
#include "platform/context.h"
#include "platform/null.h"
#include "platform/surface.h"
#include "show/show.h"

namespace flagshow {

namespace {

// India's flag as the show paints it, box-filtered into the w x h rectangle at (left, top) of a
// size x size RGBA picture.
void draw_flag(std::vector<std::uint8_t>& out, int size, int left, int top, int w, int h) {
  NullBackend backend;  // opens at once and never waits: enough to paint one flag off-screen
  Context ctx(&backend);
  ScopedContext scope(ctx);
  // The painter draws over mx and my, which hold nothing before the show has started; the show's
  // own values are put back afterwards.
  const std::int16_t saved[] = {mx, my, x, y};
  openscreen();
  showindia();
  mx = saved[0], my = saved[1], x = saved[2], y = saved[3];

  const std::vector<Rgb8> flag = box_filter(ctx.surface, w, h);
  for (int oy = 0; oy < h; ++oy)
    for (int ox = 0; ox < w; ++ox) {
      const Rgb8 c = flag[static_cast<std::size_t>(oy) * w + ox];
      std::uint8_t* p = &out[(static_cast<std::size_t>(top + oy) * size + left + ox) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 255;
    }
}

}  // namespace

std::vector<std::uint8_t> icon_rgba(int size) {
  size = std::max(size, 1);
  // The 4:3 flag fills the width; the rows above and below it stay transparent.
  const int h = std::max(1, size * kHeight / kWidth);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4, 0);
  draw_flag(out, size, 0, (size - h) / 2, size, h);
  return out;
}

std::vector<std::uint8_t> maskable_icon_rgba(int size) {
  size = std::max(size, 1);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4, 0);
  for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  // A 4:3 rectangle's diagonal is 5/4 of its width, so a flag 16/25 of the side wide has its
  // corners on the circle of 4/5 of the side that every launcher's mask keeps.
  const int w = std::max(1, size * 16 / 25), h = std::max(1, w * kHeight / kWidth);
  draw_flag(out, size, (size - w) / 2, (size - h) / 2, w, h);
  return out;
}

}  // namespace flagshow
