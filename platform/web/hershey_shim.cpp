// SPDX-License-Identifier: GPL-2.0-or-later
// The four libhersheyfont functions, for the web build, served from stroke tables.
//
// libhersheyfont is not built for WebAssembly. At build time a native tool reads the same font
// files through the real library and writes their tables (hershey_tables.h); here a load reads
// the file it is given, finds the table made from identical bytes and builds the library's own
// structs from it, so the caller sees what the library would have returned. A file that is missing,
// unreadable or unlike every table fails to load (NULL), as a file the library cannot read does.
// The core hands over the file it checked as /proc/self/fd/N, which emscripten's file system
// cannot open: that descriptor is read from its start instead.
// hershey_font_load (by font name) looks in the library's default folder.
extern "C" {
#include <hersheyfont.h>
}

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/web/hershey_tables.h"

namespace {

namespace tables = flagshow::hershey_tables;

// The descriptor a path /proc/self/fd/N names, or -1.
int descriptor_named(const char* path) {
  constexpr char kPrefix[] = "/proc/self/fd/";
  if (std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return -1;
  const char* digits = path + sizeof kPrefix - 1;
  char* end = nullptr;
  const long fd = std::strtol(digits, &end, 10);
  return end != digits && *end == '\0' && fd >= 0 && fd <= INT_MAX ? static_cast<int>(fd) : -1;
}

bool read_descriptor(int fd, std::string* bytes) {
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes->append(buf, static_cast<std::size_t>(n));
    at += n;
  }
}

bool read_file(const char* path, std::string* bytes) {
  if (const int fd = descriptor_named(path); fd >= 0) return read_descriptor(fd, bytes);
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

const tables::Font* table_for(const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::uint64_t h = tables::fnv1a(p, bytes.size());
  for (std::size_t i = 0; i < tables::kFontCount; ++i)
    if (tables::kFonts[i].size == bytes.size() && tables::kFonts[i].hash == h) return &tables::kFonts[i];
  return nullptr;
}

hershey_font* build(const tables::Font& t) {
  auto* hf = static_cast<hershey_font*>(std::calloc(1, sizeof(hershey_font)));
  if (!hf) return nullptr;
  for (std::uint32_t i = 0; i < t.nglyphs; ++i) {
    const tables::Glyph& tg = t.glyphs[i];
    hershey_glyph& g = hf->glyphs[tg.code];
    g.glyphnum = tg.glyphnum;
    g.width = tg.width;
    g.npaths = tg.npaths;
    const std::int16_t* v = t.verts + 2 * std::size_t{tg.first_vert};
    hershey_path** tail = &g.paths;
    for (std::uint16_t k = 0; k < tg.npaths; ++k) {
      const std::uint16_t n = t.path_lengths[tg.first_path + k];
      auto* p = static_cast<hershey_path*>(std::malloc(sizeof(hershey_path) + n * sizeof(hershey_vertex)));
      if (!p) {
        hershey_font_free(hf);
        return nullptr;
      }
      p->next = nullptr;
      p->nverts = n;
      for (std::uint16_t j = 0; j < n; ++j, v += 2) p->verts[j] = {v[0], v[1]};
      *tail = p;
      tail = &p->next;
    }
  }
  return hf;
}

}  // namespace

extern "C" {

hershey_font* hershey_jhf_font_load(const char* jhffile) {
  std::string bytes;
  if (!jhffile || !read_file(jhffile, &bytes)) return nullptr;
  const tables::Font* t = table_for(bytes);
  return t ? build(*t) : nullptr;
}

hershey_font* hershey_font_load(const char* fontname) {
  if (!fontname) return nullptr;
  return hershey_jhf_font_load((std::string("/usr/share/hershey-fonts/") + fontname + ".jhf").c_str());
}

hershey_glyph* hershey_font_glyph(hershey_font* hf, unsigned char c) {
  return &hf->glyphs[c];
}

void hershey_font_free(hershey_font* hf) {
  if (!hf) return;
  for (hershey_glyph& g : hf->glyphs) {
    for (hershey_path* p = g.paths; p;) {
      hershey_path* next = p->next;
      std::free(p);
      p = next;
    }
  }
  std::free(hf);
}

}  // extern "C"
