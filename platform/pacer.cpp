// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pacer.h"

#include <algorithm>

namespace flagshow {

Pacer::Pacer(Platform& platform, ns period) : platform_(platform), clock_(period) {}

Pacer::ns Pacer::sleep_to(ns at) {
  const Platform::Woke w = platform_.sleep_until(at);
  if (w.refresh) {
    // Only a real change of rate moves the grid's period; the measurement jitters.
    if (w.period > ns{0} && std::chrono::abs(w.period - clock_.period()) * 100 > clock_.period())
      clock_.set_period(w.period);
    clock_.sync(w.at);
  }
  return w.at;
}

ShowTime Pacer::now() {
  // Show time 0 stands for the first refresh the show can be presented at.
  if (!started_) {
    started_ = true;
    clock_.start(sleep_to(platform_.now()));
  }
  return clock_.show_time();
}

void Pacer::present() {
  if (surface_) platform_.present(*surface_);
}

void Pacer::pause_until(ShowTime t) {
  now();
  clock_.pause(t - clock_.show_time());
  while (const auto w = clock_.step()) {
    const ns woke = sleep_to(w->at);
    if (w->present) present();
    clock_.woke(woke);
  }
}

bool Pacer::key_waiting() {
  now();
  // A poll right at a refresh waits for it: the keys it sees are those of that refresh.
  const ns cutoff = clock_.key_cutoff();
  if (cutoff > platform_.now()) sleep_to(cutoff);
  platform_.take_keys(cutoff, keys_);
  return keys_.waiting();
}

int Pacer::take_key() {
  if (key_waiting()) return keys_.try_pop();
  const DisplayClock::Wake w = clock_.wait_for_key();
  const ns woke = sleep_to(w.at);
  present();
  clock_.woke(woke);

  const std::optional<ns> key = platform_.wait_key();
  if (!key) return -1;
  const ns refresh = clock_.key_arrived(*key);
  sleep_to(refresh);
  platform_.take_keys(std::max(refresh, *key), keys_);
  return keys_.try_pop();
}

void Pacer::finish() {
  if (started_) sleep_to(clock_.real_time(clock_.show_time()));
}

}  // namespace flagshow
