// SPDX-License-Identifier: GPL-2.0-or-later
// The console of a GUI program: started from Explorer it has none and opens none; started from a
// console (cmd, PowerShell, Windows Terminal) it writes there.
#pragma once

namespace flagshow::win {

// Attaches to the console of the process that started this one, when it has one, and points
// stdout and stderr there unless they were redirected already (to a file or a pipe, which they
// keep). Ctrl+C and closing that console then reach this program too.
void use_parent_console();

}  // namespace flagshow::win
