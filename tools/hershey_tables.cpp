// SPDX-License-Identifier: GPL-2.0-or-later
// hershey_tables OUT.cpp FONT.jhf...: loads each font through libhersheyfont and writes its stroke
// tables (platform/web/hershey_tables.h) as C++ source, for builds that cannot link the library.
// Exit status 1, with a line naming the file, when a font cannot be read or loaded.
extern "C" {  // the library's header declares C functions without saying so
#include <hersheyfont.h>
}

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/web/hershey_tables.h"

namespace {

bool read_file(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Appends font number `n`'s tables; false when the library cannot load it.
bool write_font(std::ostream& out, int n, const std::string& path, const std::string& bytes) {
  hershey_font* hf = hershey_jhf_font_load(path.c_str());
  if (!hf) return false;
  std::ostringstream glyphs, lengths, verts;
  std::uint32_t nglyphs = 0, npaths = 0, nverts = 0;
  for (int c = 0; c < 256; ++c) {
    const hershey_glyph* g = hershey_font_glyph(hf, static_cast<unsigned char>(c));
    if (!g || (g->glyphnum == 0 && g->width == 0 && g->npaths == 0 && !g->paths)) continue;
    glyphs << "{" << c << "," << g->glyphnum << "," << g->width << "," << g->npaths << "," << npaths << ","
           << nverts << "},\n";
    ++nglyphs;
    for (const hershey_path* p = g->paths; p; p = p->next) {
      lengths << p->nverts << ",";
      ++npaths;
      for (int i = 0; i < p->nverts; ++i) verts << p->verts[i].x << "," << p->verts[i].y << ",";
      nverts += p->nverts;
      verts << "\n";
    }
    lengths << "\n";
  }
  hershey_font_free(hf);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  out << "// " << path << "\n";
  out << "const Glyph kGlyphs" << n << "[] = {\n" << glyphs.str() << "};\n";
  out << "const std::uint16_t kLengths" << n << "[] = {\n" << lengths.str() << "0};\n";
  out << "const std::int16_t kVerts" << n << "[] = {\n" << verts.str() << "0};\n";
  out << "constexpr Font kFont" << n << "{" << flagshow::hershey_tables::fnv1a(data, bytes.size()) << "ull, "
      << bytes.size() << ", kGlyphs" << n << ", " << nglyphs << ", kLengths" << n << ", kVerts" << n
      << "};\n\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hershey_tables OUT.cpp FONT.jhf...\n");
    return 2;
  }
  std::ostringstream out;
  out << "// Stroke tables written by hershey_tables from the installed fonts; do not edit.\n"
      << "#include \"platform/web/hershey_tables.h\"\n\n"
      << "namespace flagshow::hershey_tables {\nnamespace {\n\n";
  for (int i = 2; i < argc; ++i) {
    std::string bytes;
    if (!read_file(argv[i], &bytes) || !write_font(out, i - 2, argv[i], bytes)) {
      std::fprintf(stderr, "hershey_tables: cannot load font %s\n", argv[i]);
      return 1;
    }
  }
  out << "}  // namespace\n\nconst Font kFonts[] = {";
  for (int i = 2; i < argc; ++i) out << (i > 2 ? ", " : "") << "kFont" << i - 2;
  out << "};\nconst std::size_t kFontCount = " << argc - 2
      << ";\n\n}  // namespace flagshow::hershey_tables\n";
  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  file.close();
  if (!file) {
    std::fprintf(stderr, "hershey_tables: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
