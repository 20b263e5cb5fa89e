// SPDX-License-Identifier: GPL-2.0-or-later
// Ending the program from outside, whatever the show and the display are doing: from a thread of
// its own, the way the platform ends a program that is told to stop.
//
// Linux and other POSIX systems (platform/posix/): SIGINT, SIGTERM and SIGHUP end the program
// with the signal's own default action (a shell shows 130, 143 and 129); a signal the program
// was started with ignored (a background job of a script, nohup) stays ignored.
//
// Windows (platform/win32/): Ctrl+C and Ctrl+Break in a console, the console closed, the user
// logging off and the system shutting down end the program with STATUS_CONTROL_C_EXIT, as
// Windows' own default handler does; a program started with Ctrl+C ignored keeps ignoring it
// (the system then passes the event to no handler).
#pragma once

namespace flagshow {

// Once per process, before any other thread exists. POSIX: SIGPIPE is ignored (a write to a
// closed pipe or a lost display fails instead), and the ending signals are blocked, so that every
// later thread inherits the mask, and taken by a thread that ends the program with the signal.
// Windows: a console control handler, which the system runs on a thread of its own.
void end_on_signals_in_a_thread();

}  // namespace flagshow
