// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/steady.h"

#include "platform/clock.h"

namespace flagshow {

using ns = Pacer::ns;

ns SteadyPlatform::now() {
  return SteadyClock::now().time_since_epoch();
}

SteadyPlatform::Woke SteadyPlatform::sleep_until(ns at) {
  if (!prepared_) {
    // On the show's thread: its wake-ups are the refreshes.
    prefer_prompt_wakeups();
    prepared_ = true;
  }
  if (at > now())
    flagshow::sleep_until(SteadyClock::time_point{std::chrono::duration_cast<SteadyClock::duration>(at)});
  return Woke{now()};
}

std::optional<ns> SteadyPlatform::wait_key() {
  std::unique_lock lock(mu_);
  arrived_.wait(lock, [this] { return closed_ || !inbox_.empty(); });
  if (closed_) return std::nullopt;
  return inbox_.front().at;
}

void SteadyPlatform::take_keys(ns cutoff, KeyQueue& into) {
  std::lock_guard lock(mu_);
  given_ = &into;
  while (!inbox_.empty() && inbox_.front().at <= cutoff) {
    const Arrival& a = inbox_.front();
    if (a.second >= 0) {
      into.push(a.first, a.second);
      inbox_codes_ -= 2;
    } else {
      into.push(a.first);
      inbox_codes_ -= 1;
    }
    inbox_.pop_front();
  }
}

bool SteadyPlatform::press(int first, int second) {
  const std::size_t n = second >= 0 ? 2 : 1;
  {
    std::lock_guard lock(mu_);
    const std::size_t held = inbox_codes_ + (given_ ? given_->size() : 0);
    if (closed_ || held + n > KeyQueue::kCapacity) return false;
    // Stamped under the lock: a key stamped at or before a cutoff is in the inbox by the time
    // the show's thread, past that cutoff, takes the keys in.
    inbox_.push_back(Arrival{now(), first, second});
    inbox_codes_ += n;
  }
  arrived_.notify_all();
  return true;
}

void SteadyPlatform::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  arrived_.notify_all();
}

}  // namespace flagshow
