// SPDX-License-Identifier: GPL-2.0-or-later
// Holding back what the libraries write to stderr while a window starts, so that when it cannot
// start, the program's own line comes first and theirs follow as detail.
//
// POSIX (platform/posix/): file descriptor 2 goes to a memory file. Windows (platform/win32/):
// the C runtime's descriptor 2 goes to a temporary file that is deleted when closed; a program
// with no stderr (a GUI program started from Explorer) holds nothing.
#pragma once

namespace flagshow {

// From now on, file descriptor 2 writes into a memory file. Does nothing when stderr is held
// already or cannot be held (no stderr, no memory file).
void hold_stderr();
// Gives fd 2 back, writes `first` (when given) and then what was held. Safe to call from any
// thread, more than once; only the first call after hold_stderr() writes anything.
void release_stderr(const char* first = nullptr);

}  // namespace flagshow
