// SPDX-License-Identifier: GPL-2.0-or-later
// Font files: whether a Hershey .jhf file is safe to hand to libhersheyfont.
//
// The library reads a file line by line into a table of 256 glyphs that starts at character 32,
// with no bound on the number of lines, and trusts each line's fields. check_font_file accepts
// only what it can read safely:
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
// The library opens a file by its path. A font must reach it as checked, whatever replaces the
// file at that path meanwhile: open_font_file opens the path once, checks what that open file
// holds and returns its descriptor, and font_library_path names the same open file for the
// library (/proc/self/fd/N), never the path again.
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

// The descriptor of `path`, opened once and checked (the caller closes it), or -1 with *reason set.
int open_font_file(const std::string& path, std::string* reason);
// A path that opens the very file behind `fd`; "" with *reason set when the system has none
// (/proc is not mounted).
std::string font_library_path(int fd, std::string* reason);

}  // namespace flagshow
