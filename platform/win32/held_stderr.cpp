// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/held_stderr.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace flagshow {

namespace {

std::atomic<int> g_saved{-1};  // the real stderr, while held
std::atomic<int> g_held{-1};   // the temporary file

bool write_all(const char* p, std::size_t n) {
  while (n > 0) {
    const int w = _write(2, p, static_cast<unsigned>(n > 65536 ? 65536 : n));
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A temporary file that the system deletes once its last handle is closed, as a C descriptor.
int temporary_file() {
  wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, L"fls", 0, name) == 0) return -1;
  const HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

}  // namespace

void hold_stderr() {
  if (g_saved.load() >= 0) return;
  const int saved = _dup(2);  // fails where there is no stderr
  if (saved < 0) return;
  const int held = temporary_file();
  std::fflush(stderr);
  if (held < 0 || _dup2(held, 2) != 0) {
    if (held >= 0) _close(held);
    _close(saved);
    return;
  }
  g_held.store(held);
  g_saved.store(saved);
}

void release_stderr(const char* first) {
  const int saved = g_saved.exchange(-1);
  if (saved < 0) {
    if (first) write_all(first, std::strlen(first));
    return;
  }
  std::fflush(stderr);
  _dup2(saved, 2);
  _close(saved);
  const int held = g_held.exchange(-1);
  char buf[4096];
  // False once stderr fails: what was held goes with it.
  bool written = !first || write_all(first, std::strlen(first));
  if (_lseek(held, 0, SEEK_SET) != 0) written = false;
  while (written) {
    const int n = _read(held, buf, sizeof buf);
    if (n <= 0) break;
    written = write_all(buf, static_cast<std::size_t>(n));
  }
  _close(held);
}

}  // namespace flagshow
