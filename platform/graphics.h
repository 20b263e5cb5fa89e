// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing, keyboard and timing calls the show makes, under the names it has always used.
//
// They act on the current context (platform/context.h). Drawing calls before a successful
// initgraph print "Graphics error: graphics not initialized (use 'initgraph')" on standard error and
// end the program with status 255. The blocking calls (delay, sleep, kbhit, getch) publish the
// frame to the backend first.
#pragma once

#include <cstdint>

#include "platform/context.h"

namespace flagshow {

[[noreturn, gnu::cold]] void not_initialized();

// Surface.
void initgraph(int* driver, int* mode, const char* path);
int getmaxx();
int getmaxy();
void setcolor(int colour);
void setfillstyle(int pattern, int colour);
void setlinestyle(int style, unsigned pattern, int thickness);
void setrgbpalette(int n, int r, int g, int b);
void bar(int left, int top, int right, int bottom);
void rectangle(int left, int top, int right, int bottom);
void line(int x0, int y0, int x1, int y1);
void circle(int x, int y, int r);
void pieslice(int x, int y, int a0, int a1, int r);
void fillpoly(int n, const std::int16_t* pts);
void drawpoly(int n, const std::int16_t* pts);
void floodfill(int x, int y, int border);
// Inline: the show puts hundreds of thousands of single dots (the wave, the caption veil).
inline void putpixel(int x, int y, int colour) {
  Context& c = current();
  if (!c.open) [[unlikely]]
    not_initialized();
  c.surface.put(x, y, colour);
}
void cleardevice();
void clearviewport();
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* buf);
void putimage(int left, int top, const void* buf, int op);
void settextstyle(int font, int direction, int size);
void settextjustify(int horiz, int vert);
void outtextxy(int x, int y, const char* text);
int textwidth(const char* text);
int textheight(const char* text);

// Keyboard, timing, random numbers.
int kbhit();
int getch();
void delay(unsigned ms);
void sleep(unsigned s);
int rand();

}  // namespace flagshow
