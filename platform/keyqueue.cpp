// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keyqueue.h"

namespace flagshow {

bool KeyQueue::push(int code) {
  return push_codes(&code, 1);
}

bool KeyQueue::push(int first, int second) {
  const int codes[2] = {first, second};
  return push_codes(codes, 2);
}

bool KeyQueue::push_codes(const int* codes, std::size_t n) {
  {
    std::lock_guard lock(mu_);
    // A key goes in whole or not at all: with 31 codes queued, a one-code key fits and a two-code
    // key is refused.
    if (closed_ || count_ + n > kCapacity) return false;
    // The write position wraps: with head_ 30 and count_ 3, the code goes to slot 1.
    for (std::size_t i = 0; i < n; ++i) ring_[(head_ + count_++) % kCapacity] = codes[i];
  }
  cv_.notify_all();
  return true;
}

bool KeyQueue::waiting() const {
  std::lock_guard lock(mu_);
  return count_ > 0;
}

// The caller must hold mu_ and have seen count_ above 0.
int KeyQueue::take_locked() {
  const int code = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return code;
}

int KeyQueue::pop() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return count_ > 0 || closed_; });
  // Codes still queued at close() are handed out first; -1 comes once none is left.
  if (count_ == 0) return -1;
  return take_locked();
}

int KeyQueue::try_pop() {
  std::lock_guard lock(mu_);
  return count_ > 0 ? take_locked() : -1;
}

std::size_t KeyQueue::size() const {
  std::lock_guard lock(mu_);
  return count_;
}

void KeyQueue::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

}  // namespace flagshow
