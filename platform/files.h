// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a small file that someone else may have put there (a font), safely: only a regular
// file, opened so that opening cannot block, read whole through the one open file.
//
// Each platform has its own (platform/posix/files.cpp, platform/win32/files.cpp). Paths are
// UTF-8; the reasons are the same phrases on every platform, the system's error text for the rest.
#pragma once

#include <cstddef>
#include <string>

namespace flagshow {

// Reads the file at `path` into *data: false, with *reason set, when it is not a regular file (a
// FIFO, directory or device is refused without being opened in a way that could block: "not a
// regular file"), is larger than `limit` bytes ("larger than N bytes") or cannot be read. A file
// replaced at the path while it is read cannot mix into it: the checks and the bytes are the
// one open file's.
bool read_regular_file(const std::string& path, std::size_t limit, std::string* data, std::string* reason);

// The path of `name` in `folder`, as a user of the platform writes it: POSIX, folder/name;
// Windows, folder\\name (nothing added after a folder that ends in a separator).
std::string path_in(const std::string& folder, const std::string& name);

}  // namespace flagshow
