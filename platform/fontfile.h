// SPDX-License-Identifier: GPL-2.0-or-later
// Font files: whether a Hershey .jhf file is one the font reader (platform/hershey.h) takes.
//
// A font file holds one glyph a line, for the characters from 32 on. check_font_file accepts
// only what the reader can read safely and whole:
// - a regular file (a FIFO, directory or device is refused without opening it in a way that can
//   block), at most kMaxFontBytes long and not empty;
// - 1 to kMaxGlyphLines lines, each ended by '\n' (the last one may lack it);
// - each line: five columns of glyph number and three of vertex count n (spaces, then digits),
//   then exactly n coordinate pairs, every coordinate byte printable ASCII (32-126); the first
//   pair is the left and right bearing, left not right of right. No NUL or carriage return.
// On refusal it returns false and sets *reason (when not null) to a short phrase ("not a regular
// file", "line 3: vertex count 7 does not match the line's length", or the system's error text).
// check_font_data applies the same rules to bytes already in memory.
//
// A font must reach the reader as checked, whatever replaces the file at that path meanwhile:
// read_font_file reads the path once (platform/files.h) and checks those very bytes, which are
// then the ones parsed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace flagshow {

constexpr int kMaxGlyphLines = 224;                  // characters 32-255
constexpr int kMaxVertices = 999;                    // the most a 3-column count can say
constexpr int kMaxGlyphLine = 8 + 2 * kMaxVertices;  // without its '\n'
constexpr std::size_t kMaxFontBytes = std::size_t{kMaxGlyphLines} * (kMaxGlyphLine + 1);

bool check_font_file(const std::string& path, std::string* reason);
bool check_font_data(std::string_view data, std::string* reason);

// The bytes of `path`, read once and checked; false with *reason set (when not null).
bool read_font_file(const std::string& path, std::string* data, std::string* reason);

}  // namespace flagshow
