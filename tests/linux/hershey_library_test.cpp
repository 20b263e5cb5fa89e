// SPDX-License-Identifier: GPL-2.0-or-later
// The font reader against libhersheyfont: every font file Debian ships, the test fixtures and lines
// with the format's odd corners (pen-ups first, last and twice, no vertex at all, a blank glyph
// number) come out glyph for glyph, path for path and vertex for vertex as the library reads them,
// so the show draws the same text with either.
extern "C" {  // the library's header declares C functions without saying so
#include <hersheyfont.h>
}

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fontfile.h"
#include "platform/hershey.h"

namespace flagshow {
namespace {

namespace fs = std::filesystem;

// What the library and the reader make of one font file, as one line a glyph.
std::string library_glyphs(const fs::path& file) {
  hershey_font* f = hershey_jhf_font_load(file.c_str());
  if (!f) return "(not loaded)";
  std::ostringstream out;
  for (int c = 0; c < 256; ++c) {
    const hershey_glyph* g = hershey_font_glyph(f, static_cast<unsigned char>(c));
    out << c << ": " << g->glyphnum << " " << g->width << " " << g->npaths << ":";
    for (const hershey_path* p = g->paths; p; p = p->next) {
      out << " [";
      for (int i = 0; i < p->nverts; ++i) out << p->verts[i].x << "," << p->verts[i].y << " ";
      out << "]";
    }
    out << "\n";
  }
  hershey_font_free(f);
  return out.str();
}

std::string reader_glyphs(const fs::path& file) {
  std::string data, why;
  if (!read_font_file(file.string(), &data, &why)) return "(refused: " + why + ")";
  const HersheyFont font = parse_hershey(data);
  std::ostringstream out;
  for (int c = 0; c < 256; ++c) {
    const HersheyGlyph& g = font.glyphs[c];
    out << c << ": " << g.number << " " << g.width << " " << g.paths.size() << ":";
    for (const auto& p : g.paths) {
      out << " [";
      for (const HersheyVertex v : p) out << v.x << "," << v.y << " ";
      out << "]";
    }
    out << "\n";
  }
  return out.str();
}

TEST(HersheyReader, ReadsEveryFontAsTheLibraryDoes) {
  int seen = 0;
  for (const fs::path& folder : {fs::path(FLAGSHOW_FONT_FILES), fs::path(FLAGSHOW_FIXTURES) / "fonts-fixed"})
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().extension() != ".jhf") continue;
      SCOPED_TRACE(e.path().string());
      EXPECT_EQ(reader_glyphs(e.path()), library_glyphs(e.path()));
      ++seen;
    }
  EXPECT_GT(seen, 30) << "Debian's hershey-fonts-data holds some 35 fonts";
}

TEST(HersheyReader, ReadsTheFormatsCornersAsTheLibraryDoes) {
  const fs::path file =
      fs::temp_directory_path() / ("hershey-corners-" + std::to_string(::getpid()) + ".jhf");
  std::ofstream(file, std::ios::binary) << "12345  1JZ\n"          // bearings only: no path
                                        << "    1  4MW R RRF\n"    // a pen-up first is a vertex
                                        << "12345  5MWRF RRT R\n"  // a pen-up last: an empty path
                                        << "12345  4MWRF XRT\n"    // a space before another letter
                                        << "12345  5MWRF R RRT\n"  // two pen-ups
                                        << "       2AZRR\n"        // no glyph number
                                        << "99999  2RRRR";         // no line end
  EXPECT_EQ(reader_glyphs(file), library_glyphs(file));
  fs::remove(file);
}

}  // namespace
}  // namespace flagshow
