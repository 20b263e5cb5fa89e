// SPDX-License-Identifier: GPL-2.0-or-later
// KeyQueue: the bounded, thread-safe queue of key codes between the keyboard and the show.
//
// A key is pushed whole: one code, or two (0 then the scan code) for function and cursor keys.
// When the queue cannot take the whole key it is dropped, so a flood of keys never grows memory
// and never leaves half of a two-code key behind.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace flagshow {

class KeyQueue {
 public:
  static constexpr std::size_t kCapacity = 32;

  // Queues one key of one or two codes; false when it was dropped.
  bool push(int code);
  bool push(int first, int second);
  bool waiting() const;
  // Removes and returns the oldest code, waiting for one. Returns -1 once close() is called.
  int pop();
  // Removes and returns the oldest code, or -1 when the queue is empty.
  int try_pop();
  std::size_t size() const;
  // Wakes every waiter for good (the program is ending).
  void close();

 private:
  bool push_codes(const int* codes, std::size_t n);
  int take_locked();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::array<int, kCapacity> ring_{};
  std::size_t head_ = 0, count_ = 0;
  bool closed_ = false;
};

}  // namespace flagshow
