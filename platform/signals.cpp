// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/signals.h"

namespace flagshow {

// Passing a null new action makes sigaction only report the current one, so asking changes
// nothing.
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kEndingSignals) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&set, sig);
  }
  return set;
}

void catch_ending_signals(void (*handler)(int), int flags) {
  // Taken before a handler goes in, so a signal ignored until now keeps being ignored; the mask
  // below still blocks all three.
  const sigset_t caught = ending_signals();
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  for (const int sig : kEndingSignals) sigaddset(&sa.sa_mask, sig);
  for (const int sig : kEndingSignals)
    if (sigismember(&caught, sig) == 1) sigaction(sig, &sa, nullptr);
}

}  // namespace flagshow
