// SPDX-License-Identifier: GPL-2.0-or-later
// Stroke tables of the Hershey fonts, as libhersheyfont reads them, for builds without the library.
//
// A native tool (tools/hershey_tables.cpp) loads each font file through the real libhersheyfont at
// build time and writes these tables as C++ source; the web build's stand-in for the library
// (hershey_shim.cpp) serves them. A table is found by the content of the font file it was made
// from (length and FNV-1a hash), so the stand-in serves exactly the files the library read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flagshow::hershey_tables {

// One glyph that is not all zero in the library's font struct: its character code, the
// library's fields, and its paths as ranges of the font's tables.
struct Glyph {
  std::uint8_t code;
  std::uint32_t glyphnum;
  std::uint16_t width;
  std::uint16_t npaths;
  std::uint32_t first_path;  // index into path_lengths
  std::uint32_t first_vert;  // index of its first vertex (x, y pair) in verts
};

struct Font {
  std::uint64_t hash;  // FNV-1a of the file's bytes
  std::uint32_t size;  // the file's length in bytes
  const Glyph* glyphs;
  std::uint32_t nglyphs;
  const std::uint16_t* path_lengths;  // vertices per path, paths in the library's order
  const std::int16_t* verts;          // x, y pairs, the paths' vertices one after another
};

extern const Font kFonts[];
extern const std::size_t kFontCount;

constexpr std::uint64_t fnv1a(const unsigned char* p, std::size_t n) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

}  // namespace flagshow::hershey_tables
