// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fontfile.h"

#include <string>

#include "platform/files.h"

namespace flagshow {
namespace {

// Returns false in every case, so a check can record its reason and fail in one return statement;
// a null `reason` drops the phrase.
bool refuse(std::string* reason, std::string why) {
  if (reason) *reason = std::move(why);
  return false;
}

bool printable(unsigned char c) {
  return c >= 32 && c <= 126;
}

// A right-aligned decimal field: spaces, then at least one digit, then nothing else.
bool number_field(std::string_view f, int* value) {
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  if (i == f.size()) return false;
  int v = 0;
  for (; i < f.size(); ++i) {
    if (f[i] < '0' || f[i] > '9') return false;
    // Cannot overflow: the callers pass at most five columns, so v stays at or below 99999.
    v = v * 10 + (f[i] - '0');
  }
  *value = v;
  return true;
}

// The glyph number may also be left blank.
bool glyph_number_field(std::string_view f) {
  int ignored = 0;
  return f.find_first_not_of(' ') == std::string_view::npos || number_field(f, &ignored);
}

// What is wrong with one glyph line (without its '\n'), or "" when nothing is.
std::string line_fault(std::string_view line) {
  // Eight count columns plus the bearing pair; this also keeps the substr calls and line[8],
  // line[9] below within the line.
  if (line.size() < 10) return "too short";
  for (unsigned char c : line) {
    if (c == 0) return "a NUL byte";
    if (c == '\r') return "a carriage return";
  }
  if (!glyph_number_field(line.substr(0, 5))) return "bad glyph number";
  int n = 0;
  if (!number_field(line.substr(5, 3), &n) || n < 1) return "bad vertex count";
  // With n = 7 the line must be 8 + 14 = 22 bytes; the bearing pair is one of the n.
  if (line.size() != 8 + 2 * std::size_t(n))
    return "vertex count " + std::to_string(n) + " does not match the line's length";
  for (std::size_t i = 8; i < line.size(); ++i)
    if (!printable(static_cast<unsigned char>(line[i]))) return "coordinate byte outside printable ASCII";
  // Both bytes have passed printable() by now, so comparing them as plain char gives the same
  // order whether char is signed or not.
  if (line[8] > line[9]) return "left bearing right of the right bearing";
  return "";
}

}  // namespace

bool check_font_data(std::string_view data, std::string* reason) {
  if (data.empty()) return refuse(reason, "empty file");
  if (data.size() > kMaxFontBytes)
    return refuse(reason, "larger than " + std::to_string(kMaxFontBytes) + " bytes");
  int lines = 0;
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t end = data.find('\n', at);
    if (end == std::string_view::npos) end = data.size();
    if (++lines > kMaxGlyphLines)
      return refuse(reason, "more than " + std::to_string(kMaxGlyphLines) + " glyph lines");
    const std::string fault = line_fault(data.substr(at, end - at));
    if (!fault.empty()) return refuse(reason, "line " + std::to_string(lines) + ": " + fault);
    // Steps over the '\n', so a final one ends the loop without counting an extra line, while an
    // empty line in between is refused as too short.
    at = end + 1;
  }
  return true;
}

bool read_font_file(const std::string& path, std::string* data, std::string* reason) {
  std::string why;
  // The check runs only after a successful read; when it is the check that refuses, *data still
  // holds the refused bytes.
  if (!read_regular_file(path, kMaxFontBytes, data, &why) || !check_font_data(*data, &why))
    return refuse(reason, std::move(why));
  return true;
}

bool check_font_file(const std::string& path, std::string* reason) {
  std::string data;
  return read_font_file(path, &data, reason);
}

}  // namespace flagshow
