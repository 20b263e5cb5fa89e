// SPDX-License-Identifier: GPL-2.0-or-later
// PNG files, through libpng: the surface as the show's 16 colours, and RGB and RGBA pictures. The
// tools write them into their output files (pending_file.h); the tests dump surfaces with them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/surface.h"

namespace flagshow {

// Writes the surface as a 640 x 480, 8-bit palette-indexed PNG of 16 entries: a pixel's index is
// its colour number, entry c the colour c shows now. On failure returns false and sets *error
// (the path's version starts it with the path).
bool write_png(const std::string& path, const Surface& s, std::string* error);
// The same to an open stream, flushed but left open: the caller checks its close.
bool write_png(std::FILE* f, const Surface& s, std::string* error);
// Writes width x height RGB pixels (three bytes each, rows top to bottom) as an 8-bit RGB PNG.
bool write_png_rgb(std::FILE* f, int width, int height, const std::uint8_t* rgb, std::string* error);
// The same with four bytes (R, G, B, alpha) a pixel, as an 8-bit RGBA PNG.
bool write_png_rgba(std::FILE* f, int width, int height, const std::uint8_t* rgba, std::string* error);
// The same pixels as a palette-indexed PNG (with the entries' alpha) when there are at most 256
// different ones, which makes a far smaller file of a picture with few colours; as RGBA otherwise.
bool write_png_rgba_indexed(std::FILE* f, int width, int height, const std::uint8_t* rgba,
                            std::string* error);

}  // namespace flagshow
