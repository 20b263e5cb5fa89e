// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/held_stderr.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace flagshow {

namespace {

std::atomic<int> g_saved{-1};  // the real stderr, while held
std::atomic<int> g_memory{-1};

bool write_all(const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(STDERR_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

// Points descriptor 2 at a memory file. A second call while held returns at once, or it would save
// that file as the real stderr.
void hold_stderr() {
  if (g_saved.load() >= 0) return;
  const int memory = memfd_create("flagshow-stderr", MFD_CLOEXEC);
  if (memory < 0) return;
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  // Before dup2, so text already buffered goes to the real stderr.
  std::fflush(stderr);
  if (saved < 0 || dup2(memory, STDERR_FILENO) < 0) {
    if (saved >= 0) close(saved);
    close(memory);
    return;
  }
  // Stored before g_saved, whose value tells release_stderr that there is something to restore.
  g_memory.store(memory);
  g_saved.store(saved);
}

void release_stderr(const char* first) {
  // The exchange lets one caller alone restore.
  const int saved = g_saved.exchange(-1);
  if (saved < 0) {
    if (first) write_all(first, std::strlen(first));
    return;
  }
  // Still into the memory file, so buffered text comes out after `first`, in order.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  const int memory = g_memory.exchange(-1);
  char buf[4096];
  // False once stderr fails: what was held goes with it.
  bool written = !first || write_all(first, std::strlen(first));
  // Reads by explicit offset, since the writes left the file's own at the end.
  for (off_t at = 0; written;) {
    const ssize_t n = pread(memory, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    written = write_all(buf, static_cast<std::size_t>(n));
  }
  close(memory);
}

}  // namespace flagshow
