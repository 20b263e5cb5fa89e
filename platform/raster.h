// SPDX-License-Identifier: GPL-2.0-or-later
// Raster: the drawing algorithms behind the graphics calls, on an explicit Surface.
//
// Every routine takes any int coordinates, radii and counts (the show passes 16-bit values) and
// clips to the surface: nothing off the surface is read or written, and nothing wraps. Colours are
// colour numbers and are masked to 0-15. Angles are degrees, anticlockwise from 3 o'clock, on a
// surface whose y grows downwards. Thickness is 1 or 3 (any other value draws 1-pixel lines).
#pragma once

#include <cstdint>

#include "platform/surface.h"

namespace flagshow::raster {

// Filled rectangle, corners in either order, edges included, no outline.
void bar(Surface& s, int left, int top, int right, int bottom, int colour);
// Straight Bresenham line from (x0, y0) to (x1, y1), both ends included; a one-pixel line is a
// closed barrier to floodfill. Thickness 3 adds the lines one pixel either side across the major
// axis, so a horizontal line covers a band three rows deep.
void line(Surface& s, int x0, int y0, int x1, int y1, int colour, int thickness);
// Rows of the surface marked written once for many lines drawn into them (a text's strokes):
// band() marks rows top to bottom (clipped to the surface), and a line drawn into the band is
// clipped to its rows.
struct Band {
  std::uint8_t* pixels = nullptr;  // the band's first row
  int top = 0, rows = 0;
};
Band band(Surface& s, long long top, long long bottom);
// The same one-pixel line as line(), within the band alone.
void line(const Band& b, int x0, int y0, int x1, int y1, int colour);
// Outline of the rectangle with corners (left, top) and (right, bottom).
void rectangle(Surface& s, int left, int top, int right, int bottom, int colour, int thickness);
// Outline of the circle of radius r around (cx, cy): it reaches (cx +- r, cy) and (cx, cy +- r).
// Thickness 3 draws the circles of radius r - 1, r and r + 1.
void circle(Surface& s, int cx, int cy, int r, int colour, int thickness);
// Sector from angle a0 anticlockwise to a1, both taken modulo 360, filled in fill and outlined in
// outline (both radii and the arc). When a1 - a0 is a non-zero multiple of 360 it is the whole
// disc, outlined by its circle alone; a0 == a1 draws just the radius.
void pieslice(Surface& s, int cx, int cy, int a0, int a1, int r, int outline, int fill, int thickness);
// Closed polygon of n vertices (x, y alternating), filled in fill by the even-odd rule (pixel
// centres inside) and then outlined in outline. n <= 0 draws nothing.
void fillpoly(Surface& s, int n, const std::int16_t* pts, int outline, int fill, int thickness);
// Joins the n points in order (not closed unless the last point repeats the first); n = 1 draws
// one point, n <= 0 nothing.
void drawpoly(Surface& s, int n, const std::int16_t* pts, int colour, int thickness);
// 4-connected fill from (x, y) through every colour but border. No-op when the seed is off the
// surface or on a border pixel. Fills the whole region even where it holds pixels of the fill
// colour already, and the fill colour may equal border. Uses a bounded explicit work list, never
// recursion; pixels are expected to hold colour numbers 0-15.
void floodfill(Surface& s, int x, int y, int border, int fill);

// Image blocks: a 4-byte header (width - 1, height - 1 as little-endian 16-bit) followed by one
// colour number per pixel, row by row. Corners may be given in either order.
//
// imagesize is 4 + width * height for blocks no larger than the surface (width <= 640 and
// height <= 480; a 24 x 21 block takes 508 bytes) and 4 for larger ones, which getimage captures
// as an empty block (a header alone that putimage refuses). So a buffer of imagesize bytes is
// never overrun by getimage, nor read past its end by putimage. getimage
// captures off-surface pixels as 0; putimage clips to the surface.
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(const Surface& s, int left, int top, int right, int bottom, void* buf);
// op 0 copy, 1 xor, 2 or, 3 and, 4 not-copy; any other op copies.
void putimage(Surface& s, int left, int top, const void* buf, int op);

}  // namespace flagshow::raster
