#include "tools/record/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace flagshow::record {

namespace {

// The one pending file, for the signal handler: its path is written before the flag is set.
char pending_path[PATH_MAX + 1];
volatile sig_atomic_t pending = 0;

void on_signal(int sig) {
  if (pending) unlink(pending_path);
  signal(sig, SIG_DFL);
  raise(sig);  // delivered once the handler returns
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<PendingFile> PendingFile::create(const std::string& final_path, std::string* error) {
  struct stat st {};
  if (stat(final_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *error = final_path + ": is a folder";
    return nullptr;
  }
  const std::string folder = folder_of(final_path);
  std::string temp = folder + "/." + name_of(final_path) + ".part-XXXXXX";
  if (temp.size() > PATH_MAX) {
    *error = final_path + ": " + std::strerror(ENAMETOOLONG);
    return nullptr;
  }
  std::vector<char> buf(temp.begin(), temp.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) {
    *error = "cannot write " + final_path + ": " + std::strerror(errno);
    return nullptr;
  }
  temp.assign(buf.data());
  // mkstemp makes the file private; the video gets the permissions a new file normally has.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::memcpy(pending_path, temp.c_str(), temp.size() + 1);
  pending = 1;
  return std::unique_ptr<PendingFile>(new PendingFile(final_path, temp, fd));
}

PendingFile::~PendingFile() {
  close(fd_);
  if (committed_) return;
  pending = 0;
  unlink(temp_.c_str());
}

bool PendingFile::commit(std::string* error) {
  if (rename(temp_.c_str(), final_.c_str()) != 0) {
    *error = "cannot write " + final_ + ": " + std::strerror(errno);
    return false;
  }
  committed_ = true;
  pending = 0;  // cleared only after the rename: a signal in between finds no file to remove
  return true;
}

void remove_pending_file_on_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // keep a signal ignored that was ignored at start
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace flagshow::record
