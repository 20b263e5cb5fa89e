#include "show/icon.h"

#include <algorithm>

#include "flags/flags.h"
#include "platform/backend.h"
#include "platform/context.h"
#include "platform/graphics.h"
#include "show/globals.h"

namespace flagshow {

namespace {

// Opens at once and never waits: enough to paint one flag off-screen.
class StillBackend : public Backend {
 public:
  bool open() override { return true; }
  void frame(const BlockingCall&, const Surface&) override {}
  void pause(std::chrono::nanoseconds) override {}
  bool key_waiting() override { return false; }
  int take_key() override { return 0; }
};

// India's flag as the show paints it, box-filtered into the w x h rectangle at (left, top) of a
// size x size RGBA picture.
void draw_flag(std::vector<std::uint8_t>& out, int size, int left, int top, int w, int h) {
  StillBackend backend;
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

  for (int oy = 0; oy < h; ++oy) {
    const int y0 = oy * kHeight / h, y1 = std::max(y0 + 1, (oy + 1) * kHeight / h);
    for (int ox = 0; ox < w; ++ox) {
      const int x0 = ox * kWidth / w, x1 = std::max(x0 + 1, (ox + 1) * kWidth / w);
      long r = 0, g = 0, b = 0, n = 0;
      for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
          const Rgb6 c = s.shown(s.pixel(px, py));
          r += to8bit(c.r), g += to8bit(c.g), b += to8bit(c.b), ++n;
        }
      std::uint8_t* p = &out[(static_cast<std::size_t>(top + oy) * size + left + ox) * 4];
      p[0] = static_cast<std::uint8_t>((r + n / 2) / n);
      p[1] = static_cast<std::uint8_t>((g + n / 2) / n);
      p[2] = static_cast<std::uint8_t>((b + n / 2) / n);
      p[3] = 255;
    }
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
