// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/displayclock.h"

#include <algorithm>

#include "platform/divide.h"

namespace flagshow {

namespace {

using ns = DisplayClock::ns;
using namespace std::chrono_literals;

ns usable(ns period) {
  return period < 1us ? ns{1'000'000'000 / 60} : period;
}

// Whole periods from base to t, rounded down (t may lie before base).
long long periods_down(ns t, ns base, ns period) {
  return floor_div<long long>((t - base).count(), period.count());
}

}  // namespace

DisplayClock::DisplayClock(ns period) : period_(usable(period)) {}

void DisplayClock::start(ns refresh) {
  base_ = refresh;
  offset_ = refresh;
  show_ = 0ns;
  next_ = refresh;
  pausing_ = false;
  shown_ = false;
}

void DisplayClock::sync(ns refresh) {
  base_ = refresh;
  next_ = floor_grid(next_ + period_ / 2);
}

void DisplayClock::set_period(ns period) {
  period_ = usable(period);
  base_ = next_;
}

ns DisplayClock::floor_grid(ns t) const {
  return base_ + periods_down(t, base_, period_) * period_;
}

ns DisplayClock::ceil_grid(ns t) const {
  const ns down = floor_grid(t);
  return down == t ? t : down + period_;
}

void DisplayClock::pause(ns d) {
  end_ = show_ + std::max(d, 0ns);
  pausing_ = true;
  shown_ = false;  // a new blocking call: what it shows has not been presented
}

std::optional<DisplayClock::Wake> DisplayClock::step() {
  if (!pausing_) return std::nullopt;
  // Calls at or before the next refresh's show time are in its picture: run on to them.
  if (end_ <= next_ - offset_) {
    show_ = end_;
    pausing_ = false;
    return std::nullopt;
  }
  if (!shown_) {
    last_ = Wake{next_, true};
  } else {
    // The same picture until the pause ends: wake at the last refresh before its end only, to
    // draw what follows it in time for the refresh after.
    last_ = Wake{floor_grid(end_ + offset_ - 1ns), false};
  }
  return last_;
}

void DisplayClock::woke(ns now) {
  if (last_.present) shown_ = true;
  // The first refresh after the wake-up: the one after the refresh slept for, or, for a wake-up
  // a period or more late, the first one still to come (show time catches up).
  next_ = grid_after(std::max(now, last_.at));
  last_ = Wake{next_, false};
}

ns DisplayClock::key_cutoff() const {
  return floor_grid(show_ + offset_);
}

DisplayClock::Wake DisplayClock::wait_for_key() {
  pausing_ = false;
  shown_ = false;
  last_ = Wake{next_, true};
  return last_;
}

ns DisplayClock::key_arrived(ns key) {
  // The key's refresh, but never one that has already been presented: next_ is the first not.
  const ns refresh = std::max(ceil_grid(key), next_);
  offset_ = refresh - show_;
  next_ = refresh;
  shown_ = false;
  return refresh;
}

}  // namespace flagshow
