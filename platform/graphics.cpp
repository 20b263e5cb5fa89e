// The show's calls, turned into operations on the current context.
//
// Argument rules, for any values a caller passes:
// - colour numbers keep their low four bits (c & 15), as a 16-colour display stores them;
// - setrgbpalette ignores registers outside 0-63 and clamps intensities to 0-63 (surface.h);
// - fonts other than 3, 8 and 10 are the built-in 8 x 8 font; sizes are clamped to 1-10;
// - setlinestyle takes thickness 3 as three pixels and any other value as one;
// - justification values outside 0-2 are ignored.
#include "platform/graphics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/context.h"
#include "platform/raster.h"

namespace flagshow {

void not_initialized() {
  std::fputs("Graphics error: graphics not initialized (use 'initgraph')\n", stderr);
  std::fflush(stderr);
  std::exit(255);
}

namespace {

// Every drawing call starts here: a surface that was never opened ends the program.
inline Surface& surface() {
  Context& c = current();
  if (!c.open) [[unlikely]]
    not_initialized();
  return c.surface;
}

DrawState& state() {
  return surface().state();
}

// The start of every blocking call: the call as it begins on the backend's clock, with the frame
// handed to the backend as it stands.
BlockingCall publish(Blocking kind, long arg) {
  Context& c = current();
  const BlockingCall call = blocking_call(kind, arg, c.backend ? c.backend->now() : ShowTime{0});
  if (c.backend && c.open) c.backend->frame(call, c.surface);
  return call;
}

// A pause lasts from the call's start to its end, whatever frame() took of it.
void pause_through(const BlockingCall& call) {
  Context& c = current();
  if (c.backend) {
    c.backend->pause_until(*call.end());
  } else {
    std::this_thread::sleep_for(*call.length);
  }
}

}  // namespace

void initgraph(int* driver, int* mode, const char* /*path: no driver files to load*/) {
  Context& c = current();
  c.open = c.backend && c.backend->open();
  if (driver) *driver = c.open ? 9 : -2;  // VGA, or "not detected"
  if (mode) *mode = c.open ? 2 : 0;       // 640 x 480, 16 colours
}

int getmaxx() {
  return kWidth - 1;
}
int getmaxy() {
  return kHeight - 1;
}

void setcolor(int colour) {
  state().colour = colour & 15;
}

void setfillstyle(int pattern, int colour) {
  DrawState& st = state();
  st.fill_pattern = pattern;
  st.fill_colour = colour & 15;
}

void setlinestyle(int /*style*/, unsigned /*pattern*/, int thickness) {
  state().thickness = thickness == 3 ? 3 : 1;
}

void setrgbpalette(int n, int r, int g, int b) {
  surface().load_register(n, r, g, b);
}

void bar(int left, int top, int right, int bottom) {
  Surface& s = surface();
  raster::bar(s, left, top, right, bottom, s.state().fill_colour);
}

void rectangle(int left, int top, int right, int bottom) {
  Surface& s = surface();
  raster::rectangle(s, left, top, right, bottom, s.state().colour, s.state().thickness);
}

void line(int x0, int y0, int x1, int y1) {
  Surface& s = surface();
  raster::line(s, x0, y0, x1, y1, s.state().colour, s.state().thickness);
}

void circle(int x, int y, int r) {
  Surface& s = surface();
  raster::circle(s, x, y, r, s.state().colour, s.state().thickness);
}

void pieslice(int x, int y, int a0, int a1, int r) {
  Surface& s = surface();
  const DrawState& st = s.state();
  raster::pieslice(s, x, y, a0, a1, r, st.colour, st.fill_colour, st.thickness);
}

void fillpoly(int n, const std::int16_t* pts) {
  Surface& s = surface();
  const DrawState& st = s.state();
  if (pts) raster::fillpoly(s, n, pts, st.colour, st.fill_colour, st.thickness);
}

void drawpoly(int n, const std::int16_t* pts) {
  Surface& s = surface();
  if (pts) raster::drawpoly(s, n, pts, s.state().colour, s.state().thickness);
}

void floodfill(int x, int y, int border) {
  Surface& s = surface();
  raster::floodfill(s, x, y, border & 15, s.state().fill_colour);
}

void cleardevice() {
  surface().clear();
}
void clearviewport() {
  surface().clear();
}

unsigned imagesize(int left, int top, int right, int bottom) {
  return raster::imagesize(left, top, right, bottom);
}

void getimage(int left, int top, int right, int bottom, void* buf) {
  Surface& s = surface();
  if (buf) raster::getimage(s, left, top, right, bottom, buf);
}

void putimage(int left, int top, const void* buf, int op) {
  Surface& s = surface();
  if (buf) raster::putimage(s, left, top, buf, op);
}

void settextstyle(int font, int direction, int size) {
  DrawState& st = state();
  st.font = (font == 3 || font == 8 || font == 10) ? font : 0;
  st.direction = direction;
  st.char_size = std::clamp(size, 1, 10);
}

void settextjustify(int horiz, int vert) {
  DrawState& st = state();
  if (horiz >= 0 && horiz <= 2) st.hjust = horiz;
  if (vert >= 0 && vert <= 2) st.vjust = vert;
}

void outtextxy(int x, int y, const char* text) {
  Surface& s = surface();
  if (text) current().fonts.draw_text(s, x, y, text);
}

int textwidth(const char* text) {
  const DrawState& st = state();
  return text ? current().fonts.text_width(st, text) : 0;
}

int textheight(const char* text) {
  const DrawState& st = state();
  return text ? current().fonts.text_height(st, text) : 0;
}

int kbhit() {
  publish(Blocking::KbHit, 0);
  Context& c = current();
  return c.backend && c.backend->key_waiting() ? 1 : 0;
}

int getch() {
  publish(Blocking::GetCh, 0);
  Context& c = current();
  if (c.backend) return c.backend->take_key();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));  // no keyboard: wait for ever
}

void delay(unsigned ms) {
  pause_through(publish(Blocking::Delay, static_cast<long>(ms)));
}

void sleep(unsigned s) {
  pause_through(publish(Blocking::Sleep, static_cast<long>(s)));
}

// Linear congruential generator: state = state * 22695477 + 1 (mod 2^32), bits 16-30 returned.
int rand() {
  std::uint32_t& st = current().rand_state;
  st = st * 22695477u + 1u;
  return static_cast<int>((st >> 16) & 0x7FFF);
}

}  // namespace flagshow
