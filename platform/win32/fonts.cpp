// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include "platform/context.h"
#include "platform/win32/text.h"

namespace flagshow {

std::string default_font_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return "fonts";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return narrow(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + "fonts";
}

}  // namespace flagshow
