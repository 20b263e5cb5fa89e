#include "platform/web/web.h"

#include <emscripten.h>

// The JavaScript half, in web_library.js. The two waits suspend the show (Asyncify).
extern "C" {
int flagshow_web_open();
void flagshow_web_frame(int kind, long arg, double start_ms, const std::uint8_t* pixels,
                        const std::uint8_t* palette);
void flagshow_web_pause_until(double deadline_ms);
void flagshow_web_wait_key();
void flagshow_web_finished();
}

namespace flagshow {

namespace {
// The page's callbacks reach the backend through this; set while a backend is open.
WebBackend* live = nullptr;

double to_ms(ShowTime t) {
  return std::chrono::duration<double, std::milli>(t).count();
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

void WebBackend::frame(const BlockingCall& call, const Surface& s) {
  surface_ = &s;
  const std::array<Rgb6, kColours> shown = s.shown_palette();
  for (int c = 0; c < kColours; ++c) {
    palette_[3 * c] = to8bit(shown[c].r);
    palette_[3 * c + 1] = to8bit(shown[c].g);
    palette_[3 * c + 2] = to8bit(shown[c].b);
  }
  flagshow_web_frame(static_cast<int>(call.kind), call.arg, to_ms(call.start), s.data(), palette_.data());
}

ShowTime WebBackend::now() {
  return std::chrono::round<ShowTime>(std::chrono::duration<double, std::milli>(emscripten_get_now()));
}

void WebBackend::pause_until(ShowTime t) {
  flagshow_web_pause_until(to_ms(t));
}

bool WebBackend::key_waiting() {
  return keys_.waiting();
}

int WebBackend::take_key() {
  while (!keys_.waiting()) flagshow_web_wait_key();
  return keys_.try_pop();
}

void WebBackend::finish() {
  flagshow_web_finished();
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
