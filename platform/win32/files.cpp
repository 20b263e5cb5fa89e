// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/files.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/text.h"

namespace flagshow {

namespace {

// The system's reason for the last failure, with the same phrases as the C library's where
// there is one (a missing file reads "No such file or directory", as on Linux).
std::string last_error() {
  const DWORD e = GetLastError();
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "Permission denied";
    default:
      return system_message(e);
  }
}

}  // namespace

bool read_regular_file(const std::string& path, std::size_t limit, std::string* data, std::string* reason) {
  auto refuse = [reason](std::string why) {
    *reason = std::move(why);
    return false;
  };
  const std::string too_large = "larger than " + std::to_string(limit) + " bytes";
  const std::wstring wide = widen(path);
  // The attributes first, so that a folder or a device is never opened; the open file's type and
  // attributes cover one swapped in since.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return refuse(last_error());
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return refuse("not a regular file");
  const HANDLE h =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return refuse(last_error());
  auto close_and_refuse = [&](std::string why) {
    CloseHandle(h);
    return refuse(std::move(why));
  };
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return close_and_refuse("not a regular file");
  const unsigned long long size =
      (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit) return close_and_refuse(too_large);
  data->assign(limit + 1, '\0');
  std::size_t got = 0;
  while (got < data->size()) {
    DWORD n = 0;
    if (!ReadFile(h, data->data() + got, static_cast<DWORD>(data->size() - got), &n, nullptr))
      return close_and_refuse(last_error());
    if (n == 0) break;
    got += n;
  }
  CloseHandle(h);
  if (got > limit) return refuse(too_large);
  data->resize(got);
  return true;
}

std::string path_in(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + '\\' + name;
}

}  // namespace flagshow
