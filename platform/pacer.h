// SPDX-License-Identifier: GPL-2.0-or-later
// Pacer: a real backend's blocking calls, paced by the display's refreshes. Every backend that
// shows the show on a screen runs on it; what differs per platform comes in through
// Pacer::Platform: its clock, sleeping until an instant, waiting for a key, presenting.
//
// The show runs in its own time (DisplayClock, platform/displayclock.h): its pauses move show time
// on at once, and the show sleeps, until one absolute deadline, only where a pause reaches past
// the next refresh. There it presents the picture as it stands (at most once per refresh, never a
// picture already presented) and goes on. A key wait presents its picture and then waits for a
// key, using no CPU.
//
// Keys count for the show from the refresh they arrive in, as DisplayClock's contract says: the
// platform holds each key with the instant it arrived, and hands over those that arrived by a
// cutoff. A key is one code, or two (0 then the scan code) for function and cursor keys.
//
// The platform's calls are made only from the show's thread, inside the backend calls below. A
// platform whose sleeps return to an event loop (a browser's, through Asyncify) keeps to that.
// SteadyPlatform (platform/steady.h) is the platform of a native program: the monotonic clock,
// clock_nanosleep, and keys pressed on another thread.
//
// Pacer runs on any Pacer::Platform. BasicPacer<P> is the same for one platform type P with the
// same calls, called directly: the web page's, where every indirect call costs Asyncify's
// bookkeeping.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/backend.h"
#include "platform/displayclock.h"
#include "platform/keyqueue.h"
#include "platform/surface.h"

namespace flagshow {

// How a platform's sleep ended: when, and whether that instant is a refresh the display was seen
// to make (an animation frame, a vsync), with the refresh period as measured there.
struct PacerWoke {
  std::chrono::nanoseconds at;
  bool refresh = false;
  std::chrono::nanoseconds period{0};
};

// What differs per platform. Instants are nanoseconds on the platform's monotonic clock.
class PacerPlatform {
 public:
  using ns = std::chrono::nanoseconds;
  using Woke = PacerWoke;

  virtual ~PacerPlatform() = default;
  virtual ns now() = 0;
  // Sleeps until `at`, or until the first refresh at or after it on a display that wakes its
  // program only at refreshes; returns at once for an instant already past where it can.
  virtual Woke sleep_until(ns at) = 0;
  // Waits until a key not yet handed over is there and returns when it arrived; nothing once no
  // key can come any more (the program is ending).
  virtual std::optional<ns> wait_key() = 0;
  // Pushes the keys that arrived at or before `cutoff` onto `into`, oldest first.
  virtual void take_keys(ns cutoff, KeyQueue& into) = 0;
  // Shows the picture as it stands: the colour numbers (s.data()) and the 16 shown colours
  // (s.shown_palette()). Must not keep `s`, which the show goes on drawing into.
  virtual void present(const Surface& s) = 0;
};

template <class P>
class BasicPacer {
 public:
  using ns = std::chrono::nanoseconds;

  explicit BasicPacer(P& platform, ns period = ns{16'666'667}) : platform_(platform), clock_(period) {}

  // The display's refresh period, before the show's first blocking call.
  void set_period(ns period) { clock_.set_period(period); }

  // The backend's calls. The show's time starts at its first blocking call: show time 0 stands
  // for the first refresh the show can be presented at.
  ShowTime now() {
    if (!started_) {
      started_ = true;
      clock_.start(sleep_to(platform_.now()));
    }
    return clock_.show_time();
  }

  void frame(const Surface& s) { surface_ = &s; }

  void pause_until(ShowTime t) {
    now();
    clock_.pause(t - clock_.show_time());
    while (const auto w = clock_.step()) {
      const ns woke = sleep_to(w->at);
      if (w->present) present();
      clock_.woke(woke);
    }
  }

  bool key_waiting() {
    now();
    // A poll right at a refresh waits for it: the keys it sees are those of that refresh.
    const ns cutoff = clock_.key_cutoff();
    if (cutoff > platform_.now()) sleep_to(cutoff);
    platform_.take_keys(cutoff, keys_);
    return keys_.waiting();
  }

  // Waits for a key and removes its first code; -1 when no key can come any more.
  int take_key() {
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

  // The show has returned: sleeps out the rest of its last pause on the screen.
  void finish() {
    if (started_) sleep_to(clock_.real_time(clock_.show_time()));
  }

  // Presents the last frame handed in, now.
  void present() {
    if (surface_) platform_.present(*surface_);
  }

  const DisplayClock& clock() const { return clock_; }

 private:
  // Sleeps until `at`, keeping the clock on the refreshes the platform saw; returns when it woke.
  ns sleep_to(ns at) {
    const PacerWoke w = platform_.sleep_until(at);
    if (w.refresh) {
      // Only a real change of rate moves the grid's period; the measurement jitters.
      if (w.period > ns{0} && std::chrono::abs(w.period - clock_.period()) * 100 > clock_.period())
        clock_.set_period(w.period);
      clock_.sync(w.at);
    }
    return w.at;
  }

  P& platform_;
  DisplayClock clock_;
  bool started_ = false;
  const Surface* surface_ = nullptr;
  KeyQueue keys_;  // keys that count for the show by now
};

// The pacer of any platform.
class Pacer : public BasicPacer<PacerPlatform> {
 public:
  using Platform = PacerPlatform;
  using BasicPacer::BasicPacer;
};

// A Backend whose blocking calls are its pacer's: a backend B on the pacing core derives from
// PacedBackend<B>, gives its pacer() (a Pacer, or a BasicPacer of its own platform type) and
// adds open() and finish() (which lets the pacer finish, then closes). The calls reach the pacer
// directly, with no indirect call of their own (which Asyncify would have to track on the web).
// A backend that does more at a call overrides it and calls the one here.
template <class B>
class PacedBackend : public Backend {
 public:
  // The show's own time, which the pacer keeps; the core reads it at the start of each call.
  ShowTime now() override { return self().pacer().now(); }
  // The frame as it stands, for the pacer to present at the refreshes the show reaches. Nothing
  // is copied here: the pacer presents at most once per refresh.
  void frame(const BlockingCall& /*call*/, const Surface& s) override { self().pacer().frame(s); }
  // The pacer sleeps, through the platform, only where the pause reaches past the next refresh,
  // and presents there.
  void pause_until(ShowTime t) override { self().pacer().pause_until(t); }
  // Keys count from the refresh they arrived in; the pacer asks the platform for them.
  bool key_waiting() override { return self().pacer().key_waiting(); }
  // The pacer presents the picture, waits for a key through the platform and takes it; a key
  // that gives two codes (0, then a scan code) leaves the second one waiting. -1 when no key
  // can come.
  int take_key() override { return self().pacer().take_key(); }

 private:
  B& self() { return static_cast<B&>(*this); }
};

}  // namespace flagshow
