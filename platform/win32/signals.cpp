// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/signals.h"

#include <windows.h>

namespace flagshow {

namespace {

// Run by the system on a thread of its own. The process ends at once, as a signal's default
// action ends it on Linux: nothing is flushed or torn down, which could wait for a stuck display.
BOOL WINAPI end_on_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void end_on_signals_in_a_thread() {
  SetConsoleCtrlHandler(end_on_control, TRUE);
}

}  // namespace flagshow
