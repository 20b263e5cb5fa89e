// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/windows/console.h"

#include <windows.h>

#include <cstdio>

namespace flagshow::win {

namespace {

// A standard handle that leads somewhere: a file, a pipe, a console.
bool redirected(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void use_parent_console() {
  const bool out = redirected(STD_OUTPUT_HANDLE), err = redirected(STD_ERROR_HANDLE);
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  if (!err && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace flagshow::win
