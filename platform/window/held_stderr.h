// SPDX-License-Identifier: GPL-2.0-or-later
// Holding back what the libraries write to stderr while the window starts, so that when it cannot
// start, the program's own line comes first and theirs follow as detail.
#pragma once

namespace flagshow {

// From now on, file descriptor 2 writes into a memory file. Does nothing when stderr is held
// already or cannot be held (no stderr, no memory file).
void hold_stderr();
// Gives fd 2 back, writes `first` (when given) and then what was held. Safe to call from any
// thread, more than once; only the first call after hold_stderr() writes anything.
void release_stderr(const char* first = nullptr);

}  // namespace flagshow
