// DisplayClock: the show's own time, kept against the display's refreshes.
//
// Contract. Every instant is nanoseconds on one monotonic clock of the caller's ("real time");
// show time is nanoseconds from the show's start. The clock reads no clock, sleeps never and
// holds no lock: the caller passes instants in and acts on the decisions that come out, so the
// same type runs on the real clock (the window), on animation-frame timestamps (the web page)
// and in virtual time (tests). One caller at a time.
//
// - Refreshes fall on a grid: an instant the display refreshed at (start, sync) plus whole
//   periods.
// - Show time s stands for real instant s + offset. The offset is set when the show starts and
//   changes only when a key wait ends (show time resumes from the refresh the key arrives in).
// - The refresh at real instant R shows the show as it stood at its last blocking call at or
//   before show time R - offset, as frame k of a video shows it at k / fps.
// - The show runs ahead. A pause moves show time on at once; only a pause reaching past the next
//   refresh's show time stops the caller: it sleeps until that refresh (one absolute deadline),
//   presents the picture as it stands, and goes on. A still picture sleeps straight through the
//   refreshes that would show it again, to the last one before its pause ends.
// - A pause is never over early: the picture after it is shown at a refresh at or after
//   real(start) + length. On the grid the picture stays up for its length rounded to whole
//   refreshes, and the lengths add up exactly, so a run of pauses lasts its nominal time.
// - A caller that wakes up a whole period or more after the refresh it slept for presents late,
//   and the next refresh is the first on the grid after it woke: show time catches up with real
//   time and the frames in between are never shown. A busy machine delays a picture, never the
//   show.
// - Keys: a key that arrives at real instant K belongs to the first refresh at or after K. A key
//   poll at show time s sees the keys of the refreshes at or before s (key_cutoff), so what the
//   show does never depends on how far ahead of the display it ran.
// - A key wait that finds no key presents its picture at its refresh and then sleeps until a key
//   comes; show time goes on from the refresh that key arrives in (or the first one not yet
//   presented, if that one already showed the wait's picture).
//
// Use (sleep_until: an absolute-deadline sleep; now: the caller's clock):
//   start:     clock.start(now());
//   pause d:   clock.pause(d);
//              while (auto w = clock.step()) { sleep_until(w->at); if (w->present) present();
//              clock.woke(now()); }
//   key poll:  if (now() < clock.key_cutoff()) sleep_until(clock.key_cutoff());
//              then only keys that arrived at or before key_cutoff() count
//   key wait:  no key by the cutoff: w = clock.wait_for_key(); sleep_until(w.at); present();
//   clock.woke(now());
//              block until a key arrives at K; sleep_until(clock.key_arrived(K)); take it
//   the end:   sleep_until(clock.real_time(clock.show_time())), so the last pause is whole
#pragma once

#include <chrono>
#include <optional>

namespace flagshow {

class DisplayClock {
 public:
  using ns = std::chrono::nanoseconds;

  // What the caller does next: sleep until the real instant `at`, then present the picture as
  // it stands when `present` is set, and report the instant it woke at.
  struct Wake {
    ns at;
    bool present;
  };

  // The display's refresh period; anything below a microsecond counts as 60 Hz.
  explicit DisplayClock(ns period);

  // The show starts: show time 0 stands for the refresh at `refresh`, the first one presented.
  void start(ns refresh);
  // The display was seen to refresh at `refresh` (an animation frame's timestamp, a vsync): the
  // grid moves onto it, and the next refresh becomes the grid's nearest to where it was. Show
  // time's line does not move.
  void sync(ns refresh);
  void set_period(ns period);

  ns period() const { return period_; }
  ns show_time() const { return show_; }
  ns real_time(ns show) const { return show + offset_; }
  // The real instant of the next refresh to present.
  ns next_refresh() const { return next_; }

  // A pause of d starts at the current show time (d < 0 counts as 0).
  void pause(ns d);
  // The next thing the current pause needs; empty when the show goes on (its show time then
  // stands at the pause's end).
  std::optional<Wake> step();
  // The caller reached the last Wake at real instant `now` (and presented, if it was asked to).
  void woke(ns now);

  // The instant by which a key must have arrived to count for a poll or wait at the current show
  // time. It may lie ahead of real time by up to one refresh (a poll right at a refresh): the
  // caller waits until it before reading the keys.
  ns key_cutoff() const;
  // A key wait found no key by the cutoff: present its picture at its refresh.
  Wake wait_for_key();
  // The key the wait was for arrived at real instant `key`: show time goes on from that key's
  // refresh, returned; the caller sleeps until it, then takes the key.
  ns key_arrived(ns key);

 private:
  ns floor_grid(ns t) const;  // the last grid instant at or before t
  ns grid_after(ns t) const { return floor_grid(t) + period_; }
  ns ceil_grid(ns t) const;

  ns period_;
  ns base_{0};    // a refresh instant; the grid is base_ + k * period_
  ns offset_{0};  // real = show + offset_
  ns show_{0};
  ns next_{0};
  ns end_{0};  // the current pause's end, in show time
  bool pausing_ = false;
  bool shown_ = false;  // the current call's picture has been presented
  Wake last_{};         // the last Wake handed out
};

}  // namespace flagshow
