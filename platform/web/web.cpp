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
double flagshow_web_refresh(double until_ms);
void flagshow_web_wait_key();
void flagshow_web_call(int kind, long arg, double start_ms);
void flagshow_web_call_end(double end_ms);
void flagshow_web_present(const std::uint8_t* frame);
void flagshow_web_finished();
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
  show_ = from_ms(flagshow_web_clock());
  return true;
}

ShowTime WebBackend::now() {
  // Ahead of real time only while drawing for a refresh still to come. Drawing that has taken the
  // show past it is late: what it shows now reaches the screen a frame from now, as a refresh's
  // picture does.
  const ShowTime real = from_ms(flagshow_web_clock());
  if (real > refresh_) show_ = std::max(show_, real + from_ms(flagshow_web_period()));
  return show_;
}

void WebBackend::frame(const BlockingCall& call, const Surface& s) {
  surface_ = &s;
  flagshow_web_call(static_cast<int>(call.kind), call.arg, to_ms(call.start));
}

void WebBackend::pause_until(ShowTime t) {
  if (t > refresh_) {
    present();
    refresh_ = from_ms(flagshow_web_refresh(to_ms(t)));
  }
  show_ = std::max(show_, t);
  flagshow_web_call_end(to_ms(t));
}

bool WebBackend::key_waiting() {
  return keys_.waiting();
}

int WebBackend::take_key() {
  if (!keys_.waiting()) {
    present();
    while (!keys_.waiting()) flagshow_web_wait_key();
    // The key is taken in at the refresh it arrived in.
    refresh_ = from_ms(flagshow_web_refresh(flagshow_web_clock()));
    show_ = std::max(show_, refresh_);
  }
  return keys_.try_pop();
}

void WebBackend::finish() {
  present();
  flagshow_web_finished();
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
