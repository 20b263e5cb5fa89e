// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace flagshow {

bool read_regular_file(const std::string& path, std::size_t limit, std::string* data, std::string* reason) {
  auto refuse = [reason](std::string why) {
    *reason = std::move(why);
    return false;
  };
  const std::string too_large = "larger than " + std::to_string(limit) + " bytes";
  // stat first, so a FIFO or device is never opened; O_NONBLOCK and fstat cover one swapped in
  // since, and from here on only the open file counts.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > limit) return refuse(too_large);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refuse(std::strerror(errno));
  auto close_and_refuse = [&](std::string why) {
    ::close(fd);
    return refuse(std::move(why));
  };
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return close_and_refuse("not a regular file");
  data->assign(limit + 1, '\0');
  std::size_t got = 0;
  while (got < data->size()) {
    const ssize_t r = ::read(fd, data->data() + got, data->size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return close_and_refuse(std::strerror(errno));
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  ::close(fd);
  if (got > limit) return refuse(too_large);  // it grew since the stat
  data->resize(got);
  return true;
}

std::string path_in(const std::string& folder, const std::string& name) {
  return folder + '/' + name;
}

}  // namespace flagshow
