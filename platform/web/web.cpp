// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/web/web.h"

#include <emscripten.h>

#include <cstring>
#include <span>

#include "platform/keycodes.h"

// The JavaScript half, in web_library.js. Times are milliseconds on the page's clock; the two waits
// suspend the show (Asyncify).
extern "C" {
int flagshow_web_open();
double flagshow_web_clock();
double flagshow_web_period();
double flagshow_web_refresh(double at_ms);
double flagshow_web_wait_key();
void flagshow_web_take_keys(double cutoff_ms);
void flagshow_web_call(int kind, long arg, double start_ms, double real_ms);
void flagshow_web_call_end(double end_ms);
void flagshow_web_present(const std::uint8_t* frame);
void flagshow_web_finished();
void flagshow_web_text(const char* text);
}

namespace flagshow {

namespace {
// The page's callbacks reach the backend through this; set while a backend is open.
WebBackend* live = nullptr;

// A frame for the presenter: the colour numbers, the 16 shown colours as 8-bit RGB, then one byte
// per tile of 16 x 16 pixels, 1 where the tile differs from the frame sent before.
constexpr int kTile = 16;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;
constexpr std::size_t kPaletteBytes = 3 * kColours;
constexpr std::size_t kTileBytes = std::size_t{kWidth / kTile} * (kHeight / kTile);
constexpr std::size_t kFrameBytes = kPixels + kPaletteBytes + kTileBytes;
static_assert(kWidth % kTile == 0 && kHeight % kTile == 0);

double to_ms(ShowTime t) {
  return std::chrono::duration<double, std::milli>(t).count();
}

ShowTime from_ms(double ms) {
  return std::chrono::round<ShowTime>(std::chrono::duration<double, std::milli>(ms));
}
}  // namespace

WebBackend::Page::ns WebBackend::Page::now() {
  return from_ms(flagshow_web_clock());
}

PacerWoke WebBackend::Page::sleep_until(ns at) {
  // Always to an animation frame, a refresh the page saw, even for an instant already past.
  const ShowTime refresh = from_ms(flagshow_web_refresh(to_ms(at)));
  return PacerWoke{refresh, true, from_ms(flagshow_web_period())};
}

std::optional<WebBackend::Page::ns> WebBackend::Page::wait_key() {
  return from_ms(flagshow_web_wait_key());
}

void WebBackend::Page::take_keys(ns cutoff, KeyQueue& into) {
  taking = &into;
  flagshow_web_take_keys(to_ms(cutoff));
  taking = nullptr;
}

void WebBackend::Page::present(const Surface& s) {
  const std::array<Rgb6, kColours> colours = s.shown_palette();
  changes.track(s);
  if (changes.none()) return;  // a still picture: nothing to draw
  if (sent.empty()) {
    sent.resize(kFrameBytes);
    std::memcpy(sent.data(), s.data(), kPixels);
  } else {
    // Only the changed tiles: the rest of the frame sent is this one already.
    const std::span<const std::uint8_t> tiles = changes.tiles();
    for (int ty = 0; ty < kHeight / kTile; ++ty)
      for (int tx = 0; tx < kWidth / kTile; ++tx)
        if (tiles[ty * (kWidth / kTile) + tx])
          for (int y = ty * kTile; y < (ty + 1) * kTile; ++y)
            std::memcpy(sent.data() + y * kWidth + tx * kTile, s.data() + y * kWidth + tx * kTile, kTile);
  }
  const std::array<Rgb8, kColours> shown = to8bit(colours);
  std::uint8_t* palette = sent.data() + kPixels;
  for (int c = 0; c < kColours; ++c) {
    palette[3 * c] = shown[c].r;
    palette[3 * c + 1] = shown[c].g;
    palette[3 * c + 2] = shown[c].b;
  }
  std::memcpy(palette + kPaletteBytes, changes.tiles().data(), kTileBytes);
  flagshow_web_present(sent.data());
}

WebBackend::WebBackend() = default;

WebBackend::~WebBackend() {
  if (live == this) live = nullptr;
}

bool WebBackend::open() {
  if (live == this) return true;
  if (live || !flagshow_web_open()) return false;
  live = this;
  return true;
}

void WebBackend::frame(const BlockingCall& call, const Surface& s) {
  surface_ = &s;
  PacedBackend::frame(call, s);
  flagshow_web_call(static_cast<int>(call.kind), call.arg, to_ms(call.start),
                    to_ms(pacer_.clock().real_time(call.start)));
}

void WebBackend::pause_until(ShowTime t) {
  PacedBackend::pause_until(t);
  flagshow_web_call_end(to_ms(pacer_.clock().show_time()));
}

void WebBackend::text(const char* text) {
  flagshow_web_text(text);
}

void WebBackend::finish() {
  // The last pause is whole before the page says the show has returned.
  pacer_.finish();
  pacer_.present();
  flagshow_web_finished();
}

void WebBackend::key(int first, int second) {
  if (!page_.taking) return;
  if (second < 0) {
    page_.taking->push(first);
  } else {
    page_.taking->push(first, second);
  }
}

std::uint32_t WebBackend::reg(int n) const {
  if (!surface_) return 0;
  const Rgb6 v = surface_->reg(n);
  return std::uint32_t{v.r} << 16 | std::uint32_t{v.g} << 8 | v.b;
}

}  // namespace flagshow

extern "C" {

EMSCRIPTEN_KEEPALIVE void flagshow_web_key(int first, int second) {
  if (flagshow::live) flagshow::live->key(first, second);
}

// The key table the page looks its keyboard events up in (JSON; see platform/keycodes.h).
EMSCRIPTEN_KEEPALIVE const char* flagshow_web_key_table() {
  return flagshow::pc_keys_json();
}

EMSCRIPTEN_KEEPALIVE int flagshow_web_register(int n) {
  return flagshow::live ? static_cast<int>(flagshow::live->reg(n)) : -1;
}

}  // extern "C"
