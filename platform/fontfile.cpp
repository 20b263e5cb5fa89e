// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fontfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace flagshow {
namespace {

// Returning false lets a check end in one return statement; with a null reason the phrase is
// dropped and the refusal still stands.
bool refuse(std::string* reason, std::string why) {
  if (reason) *reason = std::move(why);
  return false;
}

std::string too_large() {
  return "larger than " + std::to_string(kMaxFontBytes) + " bytes";
}

bool printable(unsigned char c) {
  return c >= 32 && c <= 126;
}

// A right-aligned decimal field: spaces, then at least one digit, then nothing else.
bool number_field(std::string_view f, int* value) {
  std::size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  // An empty or all-blank field stops here. From the first digit on, every column must be a digit,
  // so "  7" passes and "7  " fails.
  if (i == f.size()) return false;
  int v = 0;
  for (; i < f.size(); ++i) {
    if (f[i] < '0' || f[i] > '9') return false;
    // The callers pass at most five columns, so v stays at or below 99999 and cannot overflow.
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
  // Eight columns of numbers and the first coordinate pair make ten bytes, so the field cuts and
  // line[8] and line[9] below stay inside the line.
  if (line.size() < 10) return "too short";
  for (unsigned char c : line) {
    if (c == 0) return "a NUL byte";
    if (c == '\r') return "a carriage return";
  }
  if (!glyph_number_field(line.substr(0, 5))) return "bad glyph number";
  int n = 0;
  if (!number_field(line.substr(5, 3), &n) || n < 1) return "bad vertex count";
  // A count of 7 needs exactly 8 + 14 = 22 bytes; a longer or shorter line is refused.
  if (line.size() != 8 + 2 * std::size_t(n))
    return "vertex count " + std::to_string(n) + " does not match the line's length";
  for (std::size_t i = 8; i < line.size(); ++i)
    if (!printable(static_cast<unsigned char>(line[i]))) return "coordinate byte outside printable ASCII";
  // Both bytes are known to be printable by now, so comparing them as plain char works whether
  // char is signed or not.
  if (line[8] > line[9]) return "left bearing right of the right bearing";
  return "";
}

}  // namespace

bool check_font_data(std::string_view data, std::string* reason) {
  if (data.empty()) return refuse(reason, "empty file");
  if (data.size() > kMaxFontBytes) return refuse(reason, too_large());
  int lines = 0;
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t end = data.find('\n', at);
    // A last line without its '\n' runs to the end of the data. A final '\n' opens no extra empty
    // line, because `at` then equals the size and the loop ends.
    if (end == std::string_view::npos) end = data.size();
    if (++lines > kMaxGlyphLines)
      return refuse(reason, "more than " + std::to_string(kMaxGlyphLines) + " glyph lines");
    const std::string fault = line_fault(data.substr(at, end - at));
    if (!fault.empty()) return refuse(reason, "line " + std::to_string(lines) + ": " + fault);
    at = end + 1;
  }
  return true;
}

int open_font_file(const std::string& path, std::string* reason) {
  auto refuse_fd = [reason](std::string why) {
    refuse(reason, std::move(why));
    return -1;
  };
  // stat first, so a FIFO or device is never opened; O_NONBLOCK and fstat cover one swapped in
  // since, and from here on only the open file counts.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return refuse_fd(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse_fd("not a regular file");
  if (st.st_size > static_cast<off_t>(kMaxFontBytes)) return refuse_fd(too_large());
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refuse_fd(std::strerror(errno));
  // The callers build the phrase before this runs, so close() cannot change the errno it was made
  // from.
  auto close_and_refuse = [&](std::string why) {
    ::close(fd);
    return refuse_fd(std::move(why));
  };
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return close_and_refuse("not a regular file");
  // One byte more than the limit: a file that grew after the size test fills it, and
  // check_font_data then refuses the data as too large.
  std::string data(kMaxFontBytes + 1, '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t r = ::read(fd, data.data() + got, data.size() - got);
    // A read interrupted by a signal is tried again, and a short read just goes round the loop for
    // the rest.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return close_and_refuse(std::strerror(errno));
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  data.resize(got);
  std::string why;
  if (!check_font_data(data, &why)) return close_and_refuse(std::move(why));
  // The reads have left this descriptor's offset at the end of the file.
  return fd;
}

bool check_font_file(const std::string& path, std::string* reason) {
  const int fd = open_font_file(path, reason);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string font_library_path(int fd, std::string* reason) {
  struct stat st {};
  // The path names an entry of this process's descriptor table, so fd must stay open until the
  // path has been opened.
  if (::stat("/proc/self", &st) == 0 && S_ISDIR(st.st_mode)) return "/proc/self/fd/" + std::to_string(fd);
  refuse(reason, "/proc is not mounted");
  return "";
}

}  // namespace flagshow
