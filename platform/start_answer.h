// SPDX-License-Identifier: GPL-2.0-or-later
// StartAnswer: how a display thread's start went, told to the open() that waits for it. open()
// begins a start, starts the thread and waits, within a bound, for the thread's answer (opened or
// failed); a thread that does not answer in time (a display that accepts the connection and never
// answers) is given up on, and its answer, should it still come, is refused, so that the thread
// knows to return without touching what the program has since moved on from. Once given up on, a
// start cannot begin again.
//
// Threads: begin() and wait() from open()'s thread, give() from the display thread; abandoned()
// from any.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace flagshow {

class StartAnswer {
 public:
  enum class State { Pending, Opened, Failed, Abandoned };

  // A new start; false when an earlier one was given up on.
  bool begin();
  // The display thread's answer (Opened or Failed); false when open() gave up waiting first.
  // What the thread wrote before it answered is open()'s to read once wait() has returned.
  bool give(State s);
  // Waits up to `bound` for the answer: Opened or Failed, or Abandoned when none came in time.
  State wait(std::chrono::nanoseconds bound);
  bool abandoned();

 private:
  std::mutex mu_;
  std::condition_variable answered_;
  State state_ = State::Pending;
};

}  // namespace flagshow
