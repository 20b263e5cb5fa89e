// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/window/pacer.h"

#include <utility>

namespace flagshow {

using std::chrono::nanoseconds;

Pacer::Pacer(Publish publish, nanoseconds period) : publish_(std::move(publish)), clock_(period) {}

nanoseconds Pacer::real_now() {
  return SteadyClock::now().time_since_epoch();
}

void Pacer::sleep_to(nanoseconds t) {
  if (t > real_now())
    sleep_until(SteadyClock::time_point{std::chrono::duration_cast<SteadyClock::duration>(t)});
}

ShowTime Pacer::now() {
  if (!started_) {
    // Set up once, on the show's thread: its wake-ups are the refreshes.
    prefer_prompt_wakeups();
    clock_.start(real_now());
    started_ = true;
  }
  return clock_.show_time();
}

void Pacer::present() {
  if (surface_ && publish_) publish_(*surface_);
}

void Pacer::pause_until(ShowTime t) {
  now();
  clock_.pause(t - clock_.show_time());
  while (const auto w = clock_.step()) {
    sleep_to(w->at);
    if (w->present) present();
    clock_.woke(real_now());
  }
}

void Pacer::take_in(nanoseconds cutoff) {
  std::lock_guard lock(mu_);
  while (!inbox_.empty() && inbox_.front().at <= cutoff) {
    const Arrival& a = inbox_.front();
    if (a.second >= 0) {
      visible_.push(a.first, a.second);
      inbox_codes_ -= 2;
    } else {
      visible_.push(a.first);
      inbox_codes_ -= 1;
    }
    inbox_.pop_front();
  }
}

bool Pacer::key_waiting() {
  now();
  // A poll right at a refresh waits for it: the keys it sees are those of that refresh.
  sleep_to(clock_.key_cutoff());
  take_in(clock_.key_cutoff());
  return visible_.waiting();
}

int Pacer::take_key() {
  if (key_waiting()) return visible_.try_pop();
  const DisplayClock::Wake w = clock_.wait_for_key();
  sleep_to(w.at);
  present();
  clock_.woke(real_now());

  nanoseconds key{};
  {
    std::unique_lock lock(mu_);
    arrived_.wait(lock, [this] { return closed_ || !inbox_.empty(); });
    if (closed_) return -1;
    key = inbox_.front().at;
  }
  sleep_to(clock_.key_arrived(key));
  take_in(clock_.key_cutoff());
  return visible_.try_pop();
}

void Pacer::finish() {
  if (started_) sleep_to(clock_.real_time(clock_.show_time()));
}

bool Pacer::press(int first, int second) {
  const std::size_t n = second >= 0 ? 2 : 1;
  {
    std::lock_guard lock(mu_);
    if (closed_ || inbox_codes_ + visible_.size() + n > KeyQueue::kCapacity) return false;
    // Stamped under the lock: a key stamped at or before a cutoff is in the inbox by the time
    // the show's thread, past that cutoff, takes the keys in.
    inbox_.push_back(Arrival{real_now(), first, second});
    inbox_codes_ += n;
  }
  arrived_.notify_all();
  return true;
}

void Pacer::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  arrived_.notify_all();
  visible_.close();
}

}  // namespace flagshow
