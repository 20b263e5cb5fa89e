// DisplayClock in virtual time: a small player makes the show's blocking calls against it, wakes
// up when and as late as a case says, and records every picture presented. What it presents is
// checked against the video rule (the last call at or before the refresh's show time), pauses
// against their lengths, and keys against the refresh they arrive in.
#include "platform/displayclock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace std::chrono_literals;
using flagshow::DisplayClock;
using ns = std::chrono::nanoseconds;

constexpr ns k60Hz{16'666'667};
constexpr ns kStart = 5s;  // real time the show starts at

struct Call {
  ns show;  // show time of the call
  ns real;  // the real instant it stood for then
  ns length;
  bool is_pause;
};

struct Presented {
  ns at;       // when the player presented
  ns refresh;  // the refresh it was for
  ns show;     // that refresh's show time
  int call;    // whose picture: the index of the last call made
};

class Player {
 public:
  explicit Player(ns period) : clock(period) { clock.start(kStart); }

  DisplayClock clock;
  ns now = kStart;
  std::function<ns(ns)> late = [](ns) { return 0ns; };  // how late a sleep to an instant wakes
  std::vector<ns> keys;                                 // arrival instants, sorted
  std::size_t taken = 0;
  std::vector<Call> calls;
  std::vector<Presented> shown;
  int wakes = 0;

  void pause(ns d) {
    calls.push_back({clock.show_time(), clock.real_time(clock.show_time()), d, true});
    clock.pause(d);
    while (auto w = clock.step()) {
      sleep_until(w->at);
      if (w->present) present(w->at);
      clock.woke(now);
    }
  }
  bool poll() {
    calls.push_back({clock.show_time(), clock.real_time(clock.show_time()), 0ns, false});
    sleep_until(clock.key_cutoff());
    return visible() > taken;
  }
  void getch() {
    calls.push_back({clock.show_time(), clock.real_time(clock.show_time()), 0ns, false});
    sleep_until(clock.key_cutoff());
    if (visible() > taken) {
      ++taken;
      return;
    }
    const auto w = clock.wait_for_key();
    sleep_until(w.at);
    present(w.at);
    clock.woke(now);
    ASSERT_LT(taken, keys.size()) << "a key wait with no key to come";
    now = std::max(now, keys[taken]);  // blocked until the key came
    sleep_until(clock.key_arrived(keys[taken]));
    ASSERT_GT(visible(), taken);
    ++taken;
  }

  // The index of the last call that stood at or before real instant r: what a video frame of
  // that instant shows (the instants a key wait's calls stood for, as they were then).
  int video_call(ns r) const {
    int last = -1;
    for (std::size_t i = 0; i < calls.size() && calls[i].real <= r; ++i) last = static_cast<int>(i);
    return last;
  }
  // The first presentation of a picture after call i's.
  const Presented* first_after(int i) const {
    for (const Presented& p : shown)
      if (p.call > i) return &p;
    return nullptr;
  }
  const Presented* first_of(int i) const {
    for (const Presented& p : shown)
      if (p.call == i) return &p;
    return nullptr;
  }

 private:
  void sleep_until(ns at) {
    if (at <= now) return;
    now = at + late(at);
    ++wakes;
  }
  void present(ns refresh) {
    shown.push_back({now, refresh, refresh - clock.real_time(0ns), static_cast<int>(calls.size()) - 1});
  }
  std::size_t visible() const {
    return static_cast<std::size_t>(std::upper_bound(keys.begin(), keys.end(), clock.key_cutoff()) -
                                    keys.begin());
  }
};

// Every presentation shows what a video frame at its refresh's show time shows, never before
// that refresh, at refreshes in order.
void expect_video_rule(const Player& p) {
  ns last = -1ns;
  for (const Presented& s : p.shown) {
    EXPECT_EQ(s.call, p.video_call(s.refresh)) << "refresh at " << s.refresh.count();
    EXPECT_GE(s.at, s.refresh);
    EXPECT_GT(s.refresh, last);
    last = s.refresh;
  }
}

// No picture after a pause is presented before the pause's start instant plus its length.
void expect_pauses_whole(const Player& p) {
  for (std::size_t i = 0; i < p.calls.size(); ++i) {
    const Call& c = p.calls[i];
    if (!c.is_pause) continue;
    if (const Presented* next = p.first_after(static_cast<int>(i))) {
      EXPECT_GE(next->at, c.real + c.length) << "pause " << i;
    }
  }
}

struct PauseRun {
  const char* name;
  ns period;
  int count;
  ns each;
};

// The show's runs of pauses at common refresh rates, ending at a key wait as the dots do: each
// picture is what the video shows, no pause ends early, a shown pause stays up within one
// refresh of its length, the wait's picture comes within one refresh of the run's nominal end,
// and the player wakes at most once per refresh.
TEST(DisplayClock, RunsOfPausesMatchTheVideoAndLastTheirTime) {
  const PauseRun runs[] = {
      {"dots at 60 Hz", k60Hz, 10001, 1ms},
      {"dots at 144 Hz", ns{6'944'444}, 10001, 1ms},
      {"wave at 60 Hz", k60Hz, 89, 10ms},
      {"wave at 100 Hz", 10ms, 89, 10ms},
      {"fade at 59.94 Hz", ns{16'683'350}, 64, 100ms},
      {"fade at 75 Hz", ns{13'333'333}, 64, 100ms},
      {"cards at 50 Hz", 20ms, 5, 2s},
  };
  for (const PauseRun& r : runs) {
    SCOPED_TRACE(r.name);
    Player p(r.period);
    p.keys = {kStart + 1h};
    for (int i = 0; i < r.count; ++i) p.pause(r.each);
    p.getch();
    expect_video_rule(p);
    expect_pauses_whole(p);

    const ns nominal = r.each * r.count;
    const Presented* prompt = p.first_of(r.count);
    ASSERT_NE(prompt, nullptr);
    EXPECT_GE(prompt->at - kStart, nominal);
    EXPECT_LT(prompt->at - kStart, nominal + r.period);
    EXPECT_LE(p.wakes, nominal / r.period + 2);
    for (int i = 0; i < r.count; ++i) {
      const Presented* up = p.first_of(i);
      if (!up) continue;  // never the last call before a refresh
      const ns held = p.first_after(i)->at - up->at;
      EXPECT_GT(held, r.each - r.period) << "pause " << i;
      EXPECT_LT(held, r.each + r.period) << "pause " << i;
    }
  }
}

// A still picture is presented once, and its pause sleeps through to the refresh before its end.
TEST(DisplayClock, StillPictureWakesTwice) {
  Player p(k60Hz);
  p.pause(1ms);
  p.pause(3s);
  p.keys = {kStart + 1h};
  p.getch();
  ASSERT_EQ(p.shown.size(), 3u);
  EXPECT_EQ(p.shown[1].call, 1);
  // The 3 s card's refresh, the one before its end, the wait's refresh and the key's.
  EXPECT_EQ(p.wakes, 4);
}

// A caller that wakes a few refreshes late presents late, skips the refreshes it missed and
// catches up: later pictures come at their own refreshes, so the run is not stretched, and no
// pause ends early. The same with wake-ups late by less than a period, as on a busy machine.
TEST(DisplayClock, LateWakeUpsCatchUpWithoutStretching) {
  struct Case {
    const char* name;
    std::function<ns(ns)> late;
  };
  std::mt19937 random(7);
  const Case cases[] = {
      {"one stall of 3.5 refreshes at 2 s",
       [](ns at) { return at >= kStart + 2s && at < kStart + 2s + k60Hz ? 3 * k60Hz + k60Hz / 2 : 0ns; }},
      {"every wake-up up to 15 ms late",
       [&random](ns) { return ns{std::uniform_int_distribution<long>(0, 15'000'000)(random)}; }},
      {"every tenth wake-up 40 ms late", [n = 0](ns) mutable { return ++n % 10 == 0 ? 40ms : 0ns; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p(k60Hz);
    p.late = c.late;
    p.keys = {kStart + 1h};
    for (int i = 0; i < 10001; ++i) p.pause(1ms);
    p.getch();
    expect_video_rule(p);
    expect_pauses_whole(p);
    // The refresh the prompt was for is the first at or after its nominal instant.
    const Presented* prompt = p.first_of(10001);
    ASSERT_NE(prompt, nullptr);
    EXPECT_LT(prompt->refresh - kStart, 10001ms + k60Hz);
    EXPECT_LE(prompt->show, 10001ms + k60Hz);
  }
  // The stall's refreshes are never presented, and the one after it comes at its own instant.
  Player p(k60Hz);
  p.late = cases[0].late;
  for (int i = 0; i < 3000; ++i) p.pause(1ms);
  const auto stalled =
      std::find_if(p.shown.begin(), p.shown.end(), [](const Presented& s) { return s.at > s.refresh; });
  ASSERT_NE(stalled, p.shown.end());
  ASSERT_NE(stalled + 1, p.shown.end());
  EXPECT_EQ(stalled[1].at, stalled[1].refresh);
  EXPECT_EQ(stalled[1].refresh, stalled->refresh + 4 * k60Hz);
}

// A poll at show time s sees the keys that arrived by the refresh at or before s: one that
// arrives just after it waits for the next poll, however far ahead of the display the show ran.
// A poll right at a refresh's show time waits for that refresh.
TEST(DisplayClock, PollSeesTheKeysOfItsRefresh) {
  struct Case {
    const char* name;
    ns before_poll;  // show time before the poll (after a first 1 ms pause)
    ns key;          // arrival, from the start
    bool seen;
  };
  // The poll at 1 ms + 40 ms = 41 ms falls after the refresh at 33.3 ms; at 49 ms + 1 ms = 50 ms
  // exactly on a refresh (60 Hz, 16.67 ms).
  const Case cases[] = {
      {"key well before", 40ms, 10ms, true},
      {"key at the refresh", 40ms, ns{33'333'334}, true},
      {"key just after the refresh", 40ms, ns{33'333'335}, false},
      {"key just before the poll's instant", 40ms, 40ms, false},
      {"poll on a refresh, key just before it", ns{50'000'001} - 1ms, 50ms, true},
      {"poll on a refresh, key after it", ns{50'000'001} - 1ms, 51ms, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p(k60Hz);
    p.keys = {kStart + c.key};
    p.pause(1ms);
    p.pause(c.before_poll);
    EXPECT_EQ(p.poll(), c.seen);
    EXPECT_GE(p.now, p.clock.key_cutoff());
  }
}

// A key wait presents its picture and waits; show time goes on from the refresh the key arrives
// in, or from the first one after the wait's picture when the key came before it was shown.
TEST(DisplayClock, KeyWaitResumesFromTheKeysRefresh) {
  struct Case {
    const char* name;
    ns key;      // arrival, from the start
    ns resumes;  // the refresh show time goes on from, from the start
  };
  const ns r1 = k60Hz, r2 = 2 * k60Hz;
  const Case cases[] = {
      {"key long after", 10s + 1ms, 601 * k60Hz},
      {"key on a refresh", 10s + 2 * k60Hz - 10s % k60Hz, 10s + 2 * k60Hz - 10s % k60Hz},
      {"key before the wait's picture was up", 2ms, r2},
      {"key at the wait's refresh", r1, r2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p(k60Hz);
    p.keys = {kStart + c.key, kStart + 1h};
    p.pause(10ms);  // up at the start; the wait's picture at the refresh after
    p.getch();
    EXPECT_EQ(p.clock.real_time(p.clock.show_time()), kStart + c.resumes);
    p.pause(3s);
    p.getch();
    ASSERT_EQ(p.shown.size(), 4u);
    EXPECT_EQ(p.shown[1].refresh, kStart + r1);         // the wait's picture
    EXPECT_EQ(p.shown[2].refresh, kStart + c.resumes);  // the first after the key
    EXPECT_GE(p.shown[3].at - p.shown[2].refresh, 3s);  // the next pause counts from there
    expect_video_rule(p);
  }
}

// Random pauses, polls and late wake-ups: the rules hold whatever the mix.
TEST(DisplayClock, RandomMixKeepsTheRules) {
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Player p(ns{std::uniform_int_distribution<long>(4'000'000, 34'000'000)(random)});
    p.late = [&random](ns) { return ns{std::uniform_int_distribution<long>(0, 30'000'000)(random)}; };
    for (int i = 0; i < 400; ++i) {
      const int what = std::uniform_int_distribution<int>(0, 9)(random);
      if (what == 0) {
        p.poll();
      } else {
        p.pause(ns{std::uniform_int_distribution<long>(0, 60'000'000)(random)});
      }
    }
    expect_video_rule(p);
    expect_pauses_whole(p);
  }
}

// An observed refresh moves the grid onto it: the next refresh is the new grid's nearest to the
// old one, and the show's time line stays where it was.
TEST(DisplayClock, SyncMovesTheGridNotTheShow) {
  Player p(k60Hz);
  p.pause(1ms);
  p.pause(40ms);  // next refresh at 3 periods
  const ns line = p.clock.real_time(0ns);
  for (const ns moved : {-5ms, 5ms, 8ms}) {
    SCOPED_TRACE(moved.count());
    DisplayClock c = p.clock;
    c.sync(kStart + 7 * k60Hz + moved);
    EXPECT_EQ(c.next_refresh(), kStart + 3 * k60Hz + moved);
    EXPECT_EQ(c.real_time(0ns), line);
  }
}

}  // namespace
