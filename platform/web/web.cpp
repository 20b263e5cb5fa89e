// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/web/web.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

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
// per tile of 32 x 32 pixels, 1 where the tile differs from the frame sent before.
constexpr int kTile = 32;
constexpr int kTilesAcross = kWidth / kTile;
constexpr int kTilesDown = kHeight / kTile;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;
constexpr std::size_t kPaletteBytes = 3 * kColours;
constexpr std::size_t kFrameBytes = kPixels + kPaletteBytes + kTilesAcross * kTilesDown;
static_assert(kWidth % kTile == 0 && kHeight % kTile == 0);

double to_ms(ShowTime t) {
  return std::chrono::duration<double, std::milli>(t).count();
}

ShowTime from_ms(double ms) {
  return std::chrono::round<ShowTime>(std::chrono::duration<double, std::milli>(ms));
}
}  // namespace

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

ShowTime WebBackend::now() {
  // Show time 0 is the first refresh at or after the first blocking call, the one that shows it.
  if (!started_) {
    started_ = true;
    clock_.start(refresh_at(from_ms(flagshow_web_clock())));
  }
  return clock_.show_time();
}

void WebBackend::frame(const BlockingCall& call, const Surface& s) {
  surface_ = &s;
  flagshow_web_call(static_cast<int>(call.kind), call.arg, to_ms(call.start),
                    to_ms(clock_.real_time(call.start)));
}

void WebBackend::pause_until(ShowTime t) {
  clock_.pause(t - clock_.show_time());
  while (const auto w = clock_.step()) {
    const ShowTime at = refresh_at(w->at);
    if (w->present) present();
    clock_.woke(at);
  }
  flagshow_web_call_end(to_ms(clock_.show_time()));
}

bool WebBackend::key_waiting() {
  // The keys of the refreshes up to the show's time, whenever the show reads them.
  const ShowTime cutoff = clock_.key_cutoff();
  if (cutoff > from_ms(flagshow_web_clock())) refresh_at(cutoff);
  keys_until(cutoff);
  return keys_.waiting();
}

int WebBackend::take_key() {
  if (!key_waiting()) {
    const DisplayClock::Wake w = clock_.wait_for_key();
    const ShowTime at = refresh_at(w.at);
    present();
    clock_.woke(at);
    const ShowTime key = from_ms(flagshow_web_wait_key());
    const ShowTime refresh = clock_.key_arrived(key);
    refresh_at(refresh);
    keys_until(std::max(refresh, key));
  }
  return keys_.try_pop();
}

void WebBackend::text(const char* text) {
  flagshow_web_text(text);
}

void WebBackend::finish() {
  // The last pause is whole before the page says the show has returned.
  if (started_) refresh_at(clock_.real_time(clock_.show_time()));
  present();
  flagshow_web_finished();
}

ShowTime WebBackend::refresh_at(ShowTime at) {
  const ShowTime refresh = from_ms(flagshow_web_refresh(to_ms(at)));
  const ShowTime period = from_ms(flagshow_web_period());
  if (std::chrono::abs(period - clock_.period()) * 100 > clock_.period()) clock_.set_period(period);
  clock_.sync(refresh);
  return refresh;
}

void WebBackend::keys_until(ShowTime cutoff) {
  flagshow_web_take_keys(to_ms(cutoff));
}

void WebBackend::present() {
  if (!surface_) return;
  std::array<std::uint8_t, kPaletteBytes> palette{};
  const std::array<Rgb8, kColours> shown = to8bit(surface_->shown_palette());
  for (int c = 0; c < kColours; ++c) {
    palette[3 * c] = shown[c].r;
    palette[3 * c + 1] = shown[c].g;
    palette[3 * c + 2] = shown[c].b;
  }
  const std::uint8_t* px = surface_->data();
  const bool first = sent_.empty();
  if (first) sent_.resize(kFrameBytes);
  std::uint8_t* tiles = sent_.data() + kPixels + kPaletteBytes;
  // A new palette recolours everything; otherwise only the tiles whose colour numbers changed.
  const bool all = first || std::memcmp(sent_.data() + kPixels, palette.data(), kPaletteBytes) != 0;
  bool any = all;
  for (int ty = 0; ty < kTilesDown; ++ty) {
    for (int tx = 0; tx < kTilesAcross; ++tx) {
      bool changed = all;
      for (int y = ty * kTile; !changed && y < (ty + 1) * kTile; ++y) {
        const std::size_t at =
            std::size_t{static_cast<unsigned>(y)} * kWidth + static_cast<unsigned>(tx * kTile);
        changed = std::memcmp(sent_.data() + at, px + at, kTile) != 0;
      }
      tiles[ty * kTilesAcross + tx] = changed ? 1 : 0;
      any = any || changed;
    }
  }
  if (!any) return;  // a still picture: nothing to draw
  std::memcpy(sent_.data(), px, kPixels);
  std::memcpy(sent_.data() + kPixels, palette.data(), kPaletteBytes);
  flagshow_web_present(sent_.data());
}

void WebBackend::key(int first, int second) {
  if (second < 0) {
    keys_.push(first);
  } else {
    keys_.push(first, second);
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

EMSCRIPTEN_KEEPALIVE int flagshow_web_register(int n) {
  return flagshow::live ? static_cast<int>(flagshow::live->reg(n)) : -1;
}

}  // extern "C"
