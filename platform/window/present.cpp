// SPDX-License-Identifier: GPL-2.0-or-later
// Presenting: the renderer, the frame's uploads to its texture and the picture's scaling.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/geometry.h"
#include "platform/pixels.h"
#include "platform/window/impl.h"
#include "platform/window/x11.h"

namespace flagshow {

namespace {

// Whether the renderer is OpenGL drawn on the CPU (Mesa's llvmpipe or softpipe, as in a VM or
// under Xvfb). That path costs about a whole core for this picture, several times what SDL's own
// software renderer needs, so the window falls back to the latter there.
bool gl_on_cpu(SDL_Renderer* r) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(r, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned kGlRenderer = 0x1F01;
  const char* name = get ? reinterpret_cast<const char*>(get(kGlRenderer)) : nullptr;
  return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe"));
}

// The same rectangle for SDL.
SDL_Rect sdl(const Area& r) {
  return SDL_Rect{r.x, r.y, r.w, r.h};
}

}  // namespace

// The accelerated renderer where the GPU can draw, SDL's software one elsewhere. Where the server
// offers no direct rendering (Xvfb, remote and many virtual displays), OpenGL would be drawn on the
// CPU, which costs several times what the software renderer needs and loads a whole GL driver
// (some 30 threads and 70 MB), so it is never tried there. Where it is offered but still turns
// out to be drawn on the CPU, the software renderer takes over the drawing; the driver cannot be
// unloaded and stays. An SDL_RENDER_DRIVER in the environment decides by itself.
bool WindowBackend::Impl::make_renderer() {
  const char* chosen = std::getenv("SDL_RENDER_DRIVER");
  const bool user_choice = chosen && *chosen;
  if (user_choice || x11::direct_rendering(window)) {
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer && !user_choice && gl_on_cpu(renderer)) {
      SDL_DestroyRenderer(renderer);
      renderer = nullptr;
    }
  }
  if (!renderer) {
    // Straight into the window's image, not through a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!renderer) return false;
  SDL_RendererInfo info{};
  software = SDL_GetRendererInfo(renderer, &info) == 0 && std::strcmp(info.name, "software") == 0;
  // In the window's own format where it is 32-bit RGB, so drawing is a plain copy.
  const Uint32 format = software && SDL_GetWindowPixelFormat(window) == SDL_PIXELFORMAT_RGB888
                            ? SDL_PIXELFORMAT_RGB888
                            : SDL_PIXELFORMAT_ARGB8888;
  texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  if (!texture) return false;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  return true;
}

// Converts the changed parts of f to RGB in the texture: each rectangle for the software
// renderer, which draws them one by one, and the rectangle around them all for the GPU. After
// changes that went straight to the window (put_changes), the whole picture.
void WindowBackend::Impl::upload(const Frame& f) {
  const std::array<std::uint32_t, kColours> argb = argb_palette(f.palette);
  auto convert = [&](const Area& r) {
    void* dst = nullptr;
    int pitch = 0;
    const SDL_Rect area = sdl(r);
    if (SDL_LockTexture(texture, &area, &dst, &pitch) != 0) return;
    for (int y = 0; y < r.h; ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst) + y * pitch);
      const std::uint8_t* in = f.pixels.data() + (r.y + y) * kWidth + r.x;
      for (int x = 0; x < r.w; ++x) out[x] = argb[in[x] & 15];
    }
    SDL_UnlockTexture(texture);
  };
  if (texture_stale) {
    convert(Area{0, 0, kWidth, kHeight});
    texture_stale = false;
  } else if (software) {
    for (const Area& r : changes.rects()) convert(r);
  } else {
    convert(changes.bounds());
  }
}

namespace {

// Writes the changed pixels of f (within each changed rectangle, the part that differs from the
// frame before) k x k into 32-bit pixels at base, rows of `pitch` bytes, the picture's top left
// at (left, top), first the whole picture where `whole`; `out` gets the rectangles written, in
// those pixels.
void convert_changes(const Frame& f, const Changes& changes, int k, std::uint8_t* base, std::ptrdiff_t pitch,
                     int left, int top, bool whole, std::vector<SDL_Rect>& out) {
  const std::array<std::uint32_t, kColours> argb = argb_palette(f.palette);
  auto convert = [&](const Area& r) {
    for (int y = 0; y < r.h * k; ++y) {
      std::uint8_t* line = base + (top + r.y * k + y) * pitch;
      auto* px = reinterpret_cast<std::uint32_t*>(line) + left + r.x * k;
      const std::uint8_t* in = f.pixels.data() + (r.y + y / k) * kWidth + r.x;
      for (int x = 0; x < r.w; ++x)
        for (int i = 0; i < k; ++i) *px++ = argb[in[x] & 15];
    }
  };
  if (whole) convert(Area{0, 0, kWidth, kHeight});
  out.clear();
  for (const Area& changed : changes.rects()) {
    const Area r = changes.differing(changed);
    if (r.w == 0) continue;
    convert(r);
    out.push_back(SDL_Rect{left + r.x * k, top + r.y * k, r.w * k, r.h * k});
  }
}

// The same for a picture filtered to its size (`picture`, placed at the picture's size): each
// changed part is drawn again as far as the filter carries it.
void filter_changes(const Frame& f, const Changes& changes, const ScaledPicture& picture, std::uint8_t* base,
                    std::ptrdiff_t pitch, int left, int top, bool whole, std::vector<SDL_Rect>& out) {
  std::uint8_t* origin = base + top * pitch + left * 4;
  const PixelMasks xrgb;
  if (whole) picture.draw(f.pixels.data(), f.palette, xrgb, Area{0, 0, kWidth, kHeight}, origin, pitch);
  out.clear();
  for (const Area& changed : changes.rects()) {
    const Area r = changes.differing(changed);
    if (r.w == 0) continue;
    const Area d = picture.draw(f.pixels.data(), f.palette, xrgb, r, origin, pitch);
    if (d.w > 0 && d.h > 0) out.push_back(SDL_Rect{left + d.x, top + d.y, d.w, d.h});
  }
}

}  // namespace

// Writes the changed pixels of f as the window shows the picture (at shown's size, its top left
// at left, top in base) and lists the rectangles written in `sent`.
void WindowBackend::Impl::paint_changes(const Frame& f, std::uint8_t* base, std::ptrdiff_t pitch, int left,
                                        int top, bool whole) {
  if (!shown_filtered) {
    convert_changes(f, changes, shown.w / kWidth, base, pitch, left, top, whole, sent);
    return;
  }
  filter_changes(f, changes, filter_for_shown(), base, pitch, left, top, whole, sent);
}

// The filter for the picture as shown, placed at its size.
const ScaledPicture& WindowBackend::Impl::filter_for_shown() {
  if (!SDL_RectEquals(&filtered_at, &shown) || filtered_whole != shown_whole) {
    filtered.place_filtered(shown.w, shown.h, Area{0, 0, shown.w, shown.h}, shown_whole);
    filtered_at = shown;
    filtered_whole = shown_whole;
  }
  return filtered;
}

// Where the software renderer shows the picture, writes the changed pixels of f straight into the
// window and sends the server those alone: within each changed rectangle, the part whose pixels
// differ from the frame on the window, the last one tracked before (a dot changes one pixel of
// its tile), in one pass, instead of a conversion into the texture and the renderer's scaled copy
// of the whole picture. At a whole multiple k each pixel k x k; between whole multiples as far as
// the filter carries each part, drawn as draw_filtered() draws the whole picture. Into our own
// image where the server shares memory with us (put_own), else into SDL's image of the window.
// The texture is brought up to date when the window is next drawn whole. False where this does
// not apply.
bool WindowBackend::Impl::put_changes(const Frame& f) {
  const int k = shown.w / kWidth;
  const bool exact = k >= 1 && shown.w == k * kWidth && shown.h == k * kHeight;
  if (!software || (!exact && !shown_filtered) || shown.w < 1 || shown.h < 1) return false;
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (!screen || screen->format->format != SDL_PIXELFORMAT_RGB888 || SDL_MUSTLOCK(screen) || shown.x < 0 ||
      shown.y < 0 || shown.x + shown.w > screen->w || shown.y + shown.h > screen->h)
    return false;
  if (shared_tried.w != shown.w || shared_tried.h != shown.h) {
    shared_tried = shown;
    shared.make(window, shown.w, shown.h);
    shared_stale = true;
  }
  if (shared.ready() && shared.width() == shown.w && shared.height() == shown.h) {
    put_own(f);
    direct = true;  // the show's thread may put the next frames itself
    return true;
  }
  paint_changes(f, static_cast<std::uint8_t*>(screen->pixels), screen->pitch, shown.x, shown.y, false);
  texture_stale = true;
  if (!sent.empty()) SDL_UpdateWindowSurfaceRects(window, sent.data(), static_cast<int>(sent.size()));
  return true;
}

// put_changes into our own image, which stands at shown's place: no SDL call, so the show's
// thread makes it too.
void WindowBackend::Impl::put_own(const Frame& f) {
  // The window shows the frame before outside the changes: after a whole drawing, the image is
  // brought up to f whole.
  paint_changes(f, reinterpret_cast<std::uint8_t*>(shared.pixels()), std::ptrdiff_t{shared.pitch()} * 4, 0, 0,
                shared_stale);
  shared_stale = false;
  texture_stale = true;
  shared.put(shown.x, shown.y, sent.data(), static_cast<int>(sent.size()));
}

// The picture as large as the renderer's output allows at 4:3 (or at a whole multiple, with
// --integer-scale), centred on black. A whole multiple is drawn with nearest-neighbour sampling;
// any other scale goes through the largest whole multiple below it, then one linear step, so
// that a one-pixel pattern such as the caption card's veil stays even instead of turning into
// pixels of one and two widths.
void WindowBackend::Impl::draw() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  const Placement p = place_picture(w, h, options.integer_scale);
  if (p.smooth && draw_filtered(p)) return;
  SDL_Texture* picture = texture;
  shown_whole = 1;
  if (p.smooth && p.whole > 1) {
    if (scaled_whole != p.whole) {
      if (scaled) SDL_DestroyTexture(scaled);
      scaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 kWidth * p.whole, kHeight * p.whole);
      scaled_whole = scaled ? p.whole : 0;
      // Copied as it is: blending would make the software renderer fall back to nearest sampling.
      if (scaled) SDL_SetTextureBlendMode(scaled, SDL_BLENDMODE_NONE);
    }
    if (scaled && SDL_SetRenderTarget(renderer, scaled) == 0) {
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      picture = scaled;
      shown_whole = p.whole;
    }
  }
  SDL_SetTextureScaleMode(picture, p.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const SDL_Rect dst{p.dst.x, p.dst.y, p.dst.w, p.dst.h};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, picture, nullptr, &dst);
  shown = dst;
  shown_filtered = p.smooth;
  SDL_RenderPresent(renderer);
  shared_stale = true;
  direct = false;  // until put_changes has the image in place again
}

// Between whole multiples on the software renderer, the window's image is drawn here, as the
// renderer would draw it (the same filter as put_changes' parts, ScaledPicture's): black around
// the picture, the picture filtered from the whole multiple below without making that larger
// copy (20 MB at 3840 x 2160), and sent whole. The texture is brought up to date when the
// renderer next draws. False where this does not apply.
bool WindowBackend::Impl::draw_filtered(const Placement& p) {
  if (!software) return false;
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (!screen || screen->format->format != SDL_PIXELFORMAT_RGB888 || SDL_MUSTLOCK(screen) || p.dst.x < 0 ||
      p.dst.y < 0 || p.dst.x + p.dst.w > screen->w || p.dst.y + p.dst.h > screen->h)
    return false;
  shown = SDL_Rect{p.dst.x, p.dst.y, p.dst.w, p.dst.h};
  shown_filtered = true;
  shown_whole = p.whole;
  const SDL_Rect around[] = {{0, 0, screen->w, shown.y},
                             {0, shown.y + shown.h, screen->w, screen->h - shown.y - shown.h},
                             {0, shown.y, shown.x, shown.h},
                             {shown.x + shown.w, shown.y, screen->w - shown.x - shown.w, shown.h}};
  SDL_FillRects(screen, around, 4, 0);
  const Frame& f = frames.front();
  filter_for_shown().draw(f.pixels.data(), f.palette, PixelMasks{}, Area{0, 0, kWidth, kHeight},
                          static_cast<std::uint8_t*>(screen->pixels) + shown.y * screen->pitch + shown.x * 4,
                          screen->pitch);
  SDL_UpdateWindowSurface(window);
  texture_stale = true;
  shared_stale = true;
  direct = false;  // until put_changes has the image in place again
  return true;
}

}  // namespace flagshow
