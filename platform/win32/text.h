// SPDX-License-Identifier: GPL-2.0-or-later
// Text for Windows' own calls: UTF-8 to and from the wide strings they take, and the system's
// message for an error code.
#pragma once

#include <string>

namespace flagshow {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);
// FormatMessage's text for `code`, without its line end.
std::string system_message(unsigned long code);

}  // namespace flagshow
