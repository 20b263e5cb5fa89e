// SPDX-License-Identifier: GPL-2.0-or-later
// The picture filtered to a size between whole multiples, as the window draws it: byte for byte
// what SDL's software renderer makes of the whole picture the way the window had it drawn there
// (a texture, copied to the whole multiple below, that filtered to its place), at several sizes;
// and the same when only the changed tiles of later frames are drawn again, each as far as the
// filter carries it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/pixels.h"

namespace flagshow {
namespace {

struct Picture {
  std::array<std::uint8_t, kWidth * kHeight> pixels{};
  std::array<Rgb6, kColours> palette{};
};

// A picture with what the filter has to carry: single pixels of every colour, the caption card's
// one-pixel veil, edges up to the picture's borders.
Picture pattern() {
  Picture p;
  std::mt19937 random(7);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t c = static_cast<std::uint8_t>(random() % 16);
      if (y < 200) c = (x + y) % 2 ? 7 : 0;                                  // the veil
      if (x > 500 && y > 300) c = static_cast<std::uint8_t>((x / 13) % 16);  // bands
      p.pixels[y * kWidth + x] = c;
    }
  for (int c = 0; c < kColours; ++c)
    p.palette[c] = Rgb6{static_cast<std::uint8_t>(c * 4 + 3), static_cast<std::uint8_t>(63 - c * 3),
                        static_cast<std::uint8_t>((c * 23) % 64)};
  return p;
}

// The image of a screen, 32-bit xRGB (SDL's RGB888), rows without padding.
struct Screen {
  Screen(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height, 0) {}
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(px.data()); }
  std::ptrdiff_t stride() const { return w * 4; }
  int w, h;
  std::vector<std::uint32_t> px;
};

struct Deleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

// The picture on a screen of w x h drawn whole with SDL's software renderer, as the window did: the
// picture in a texture, copied `whole` times larger into a target texture with nearest sampling,
// that copied into place with linear filtering, on black.
Screen sdl_whole(const Picture& p, int w, int h, const Area& dst, int whole) {
  Screen out(w, h);
  std::unique_ptr<SDL_Surface, Deleter> surface(
      SDL_CreateRGBSurfaceWithFormatFrom(out.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGB888));
  std::unique_ptr<SDL_Renderer, Deleter> renderer(SDL_CreateSoftwareRenderer(surface.get()));
  if (!renderer) ADD_FAILURE() << SDL_GetError();
  if (!renderer) return out;
  std::unique_ptr<SDL_Texture, Deleter> texture(SDL_CreateTexture(
      renderer.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight));
  std::unique_ptr<SDL_Texture, Deleter> scaled(SDL_CreateTexture(
      renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kWidth * whole, kHeight * whole));
  const std::array<std::uint32_t, kColours> argb = argb_palette(p.palette);
  std::vector<std::uint32_t> rgb(kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) rgb[i] = argb[p.pixels[i] & 15];
  SDL_UpdateTexture(texture.get(), nullptr, rgb.data(), kWidth * 4);
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
  SDL_SetTextureBlendMode(scaled.get(), SDL_BLENDMODE_NONE);
  SDL_Texture* picture = texture.get();
  if (whole > 1) {
    SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
    SDL_SetRenderTarget(renderer.get(), scaled.get());
    SDL_RenderCopy(renderer.get(), texture.get(), nullptr, nullptr);
    SDL_SetRenderTarget(renderer.get(), nullptr);
    picture = scaled.get();
  }
  SDL_SetTextureScaleMode(picture, SDL_ScaleModeLinear);
  const SDL_Rect to{dst.x, dst.y, dst.w, dst.h};
  SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer.get());
  SDL_RenderCopy(renderer.get(), picture, nullptr, &to);
  SDL_RenderPresent(renderer.get());
  return out;
}

// The first pixel where two screens differ in colour (the unused byte aside), or -1.
long first_difference(const Screen& a, const Screen& b) {
  for (std::size_t i = 0; i < a.px.size(); ++i)
    if ((a.px[i] ^ b.px[i]) & 0xFFFFFF) return static_cast<long>(i);
  return -1;
}

struct Size {
  int w, h;   // the screen
  Area dst;   // where the picture goes: as large as fits at 4:3, centred
  int whole;  // the whole multiple below its scale
};
// Fullscreen on the common screens, a window dragged to an odd size, one smaller than the picture.
const Size kSizes[] = {
    {1920, 1080, {240, 0, 1440, 1080}, 2}, {3840, 2160, {480, 0, 2880, 2160}, 4},
    {1366, 768, {171, 0, 1024, 768}, 1},   {2560, 1600, {213, 0, 2133, 1600}, 3},
    {1001, 700, {34, 0, 933, 700}, 1},     {500, 400, {0, 12, 500, 375}, 1},
};

class FilteredPicture : public testing::TestWithParam<Size> {};

TEST_P(FilteredPicture, WholeIsSdlsDrawingByteForByte) {
  const Size z = GetParam();
  const Picture p = pattern();
  Screen ours(z.w, z.h);
  ScaledPicture s;
  s.place_filtered(z.w, z.h, z.dst, z.whole);
  EXPECT_EQ(s.draw(p.pixels.data(), p.palette, PixelMasks{}, Area{0, 0, kWidth, kHeight}, ours.data(),
                   ours.stride()),
            z.dst);
  const long at = first_difference(ours, sdl_whole(p, z.w, z.h, z.dst, z.whole));
  EXPECT_EQ(at, -1) << "at " << at % z.w << "," << at / z.w;
}

// Frames of the dedication's kind (a few pixels here and there), a bar, then new colours: only
// the changed tiles' differing pixels are drawn again, over the picture before.
TEST_P(FilteredPicture, ChangedTilesDrawnAgainAreTheWholeDrawing) {
  const Size z = GetParam();
  Picture p = pattern();
  Screen ours(z.w, z.h);
  ScaledPicture s;
  s.place_filtered(z.w, z.h, z.dst, z.whole);
  Changes changes(16);
  changes.track(p.pixels.data(), p.palette);
  s.draw(p.pixels.data(), p.palette, PixelMasks{}, Area{0, 0, kWidth, kHeight}, ours.data(), ours.stride());
  std::mt19937 random(11);
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    if (frame < 2) {
      for (int i = 0; i < 60; ++i) {
        // Dots anywhere, the picture's corners and edges among them.
        const int x = i < 4 ? (i % 2) * (kWidth - 1) : static_cast<int>(random() % kWidth);
        const int y = i < 4 ? (i / 2) * (kHeight - 1) : static_cast<int>(random() % kHeight);
        p.pixels[y * kWidth + x] = static_cast<std::uint8_t>((p.pixels[y * kWidth + x] + 5) % 16);
      }
    } else if (frame == 2) {
      for (int y = 100; y < 131; ++y)
        for (int x = 17; x < 300; ++x) p.pixels[y * kWidth + x] = 14;
    } else {
      p.palette[3] = Rgb6{60, 1, 2};
    }
    changes.track(p.pixels.data(), p.palette);
    for (const Area& r : changes.rects())
      if (const Area d = changes.differing(r); d.w > 0)
        s.draw(p.pixels.data(), p.palette, PixelMasks{}, d, ours.data(), ours.stride());
    const long at = first_difference(ours, sdl_whole(p, z.w, z.h, z.dst, z.whole));
    ASSERT_EQ(at, -1) << "at " << at % z.w << "," << at / z.w;
  }
}

std::string size_name(const testing::TestParamInfo<Size>& size) {
  return std::to_string(size.param.w) + "x" + std::to_string(size.param.h);
}
INSTANTIATE_TEST_SUITE_P(Sizes, FilteredPicture, testing::ValuesIn(kSizes), size_name);

}  // namespace
}  // namespace flagshow
