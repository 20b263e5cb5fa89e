// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/start_answer.h"

namespace flagshow {

bool StartAnswer::begin() {
  std::lock_guard lock(mu_);
  // Abandoned is final: after a restart, the late thread's answer could pass for the new one's.
  if (state_ == State::Abandoned) return false;
  state_ = State::Pending;
  return true;
}

bool StartAnswer::give(State s) {
  {
    std::lock_guard lock(mu_);
    if (state_ == State::Abandoned) return false;
    state_ = s;
  }
  answered_.notify_all();
  return true;
}

StartAnswer::State StartAnswer::wait(std::chrono::nanoseconds bound) {
  std::unique_lock lock(mu_);
  // The predicate is tested once more at the deadline; failing that, Abandoned is set under the
  // same lock, so no answer slips between.
  if (!answered_.wait_for(lock, bound, [this] { return state_ != State::Pending; }))
    state_ = State::Abandoned;
  return state_;
}

bool StartAnswer::abandoned() {
  std::lock_guard lock(mu_);
  return state_ == State::Abandoned;
}

}  // namespace flagshow
