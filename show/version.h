// SPDX-License-Identifier: GPL-2.0-or-later
// What --version prints, the same for every program of the project: name and version, the
// copyright, the licence and the absence of warranty, in the GNU form.
#pragma once

#include <string>

namespace flagshow {

inline std::string version_text(const std::string& program) {
  return program +
         " " FLAGSHOW_VERSION
         "\n"
         "Copyright (C) 2026 flagshow developers\n"
         "License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace flagshow
