// SPDX-License-Identifier: GPL-2.0-or-later
// The POSIX signals that end a program from outside (SIGINT, SIGTERM, SIGHUP), as the program
// and its tools take them: a signal the program was started with ignored (a background job of a
// script, nohup) stays ignored. end_on_signals_in_a_thread (platform/signals.h) is built on them.
#pragma once

#include <signal.h>

namespace flagshow {

inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The ending signals less those that are ignored now.
sigset_t ending_signals();

// Has `handler` take each of ending_signals(), with every ending signal blocked while it runs.
// `flags` are sigaction's (SA_RESETHAND: the default action is back in place when it runs).
void catch_ending_signals(void (*handler)(int), int flags = 0);

}  // namespace flagshow
