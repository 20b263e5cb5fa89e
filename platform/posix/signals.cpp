// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/posix/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <thread>

#include "platform/signals.h"

namespace flagshow {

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
  const sigset_t caught = ending_signals();
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  for (const int sig : kEndingSignals) sigaddset(&sa.sa_mask, sig);
  for (const int sig : kEndingSignals)
    if (sigismember(&caught, sig) == 1) sigaction(sig, &sa, nullptr);
}

namespace {

// Ends the process with the signal's own default action, so a shell sees the signal (130 for
// SIGINT, 143 for SIGTERM). Nothing is flushed or torn down: that could wait for a stuck display
// or a full pipe, and the program writes nothing worth keeping.
[[noreturn]] void die_of(int sig) {
  signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// Starts the thread that takes the ending signals; they must be blocked in every thread first.
// It waits for nothing else, so a signal ends the program whatever the display and the show are
// doing. It runs until the process ends.
void take_signals_in_a_thread(const sigset_t& ending) {
  std::thread([ending] {
    for (;;) {
      int sig = 0;
      if (sigwait(&ending, &sig) == 0) die_of(sig);
    }
  }).detach();
}

}  // namespace

void end_on_signals_in_a_thread() {
  // A message that cannot be written (stderr a closed pipe) or a write to a display connection
  // that has gone must fail as a write, not end the program by SIGPIPE.
  struct sigaction pipe {};
  if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
  // Blocked here, so every later thread (the display's, SDL's, the driver's) inherits the mask
  // and the signal thread alone takes them.
  const sigset_t ending = ending_signals();
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  take_signals_in_a_thread(ending);
}

}  // namespace flagshow
