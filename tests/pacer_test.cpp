// SPDX-License-Identifier: GPL-2.0-or-later
// The pacing core on the real clock (a native backend's SteadyPlatform): what it publishes, and keys from
// another thread. Only lower bounds on time are checked (a pause never ends early), so a busy machine cannot
// fail them; how close to nominal the pacing comes is the benchmark's business. Then in virtual time on a
// display that wakes its program only at refreshes it reports, as the web page's does.
#include "platform/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/answering.h"
#include "platform/clock.h"
#include "platform/steady.h"

namespace {

using namespace std::chrono_literals;
using flagshow::Pacer;
using flagshow::ShowTime;
using flagshow::SteadyClock;

struct Published {
  SteadyClock::time_point at;
  int step;
};

// A show side at 100 Hz whose pictures are numbered by `step`.
struct Show {
  int step = 0;
  std::vector<Published> published;
  flagshow::Surface surface;
  struct Platform : flagshow::SteadyPlatform {
    explicit Platform(Show& s) : show(s) {}
    void present(const flagshow::Surface&) override {
      show.published.push_back({SteadyClock::now(), show.step});
    }
    Show& show;
  } platform{*this};
  Pacer pacer{platform, 10ms};

  void pause(std::chrono::nanoseconds d) {
    const ShowTime start = pacer.now();
    pacer.frame(surface);
    pacer.pause_until(start + d);
  }
};

// Each picture is published once, in order, at most once per refresh; the picture after a run
// of pauses comes no sooner than the run's length after the first; a still picture is published
// once however long it stays.
TEST(Pacer, PublishesEachPictureOnceAndNeverEarly) {
  Show show;
  for (int i = 0; i < 300; ++i) {
    show.step = i;
    show.pause(1ms);
  }
  show.step = 300;
  show.pause(500ms);
  show.step = 301;
  show.pause(1ms);
  show.pacer.finish();
  const auto& p = show.published;
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p.front().step, 0);
  for (std::size_t i = 1; i < p.size(); ++i) EXPECT_GT(p[i].step, p[i - 1].step);
  EXPECT_LE(p.size(), 300u / 10 + 4);
  EXPECT_EQ(std::count_if(p.begin(), p.end(), [](const Published& x) { return x.step == 300; }), 1);
  const auto card = std::find_if(p.begin(), p.end(), [](const Published& x) { return x.step == 300; });
  ASSERT_NE(card, p.end());
  ASSERT_NE(card + 1, p.end());
  const SteadyClock::time_point start{show.pacer.clock().real_time(0ns)};
  EXPECT_GE(card->at - start, 300ms);
  EXPECT_GE(card[1].at - start, 800ms);
}

// A key pressed during a pause is seen by the next poll, and the pause is not cut short; a key
// wait takes a key pressed by another thread; a two-code key leaves its second code waiting.
TEST(Pacer, KeysFromAnotherThread) {
  // On a busy machine the presser may first run after the pause is over, which tests nothing:
  // such a try is made again, with a new show.
  for (int attempt = 1;; ++attempt) {
    Show show;
    show.pause(1ms);
    const auto before = SteadyClock::now();
    SteadyClock::time_point pressed;
    std::thread presser([&show, &pressed] {
      std::this_thread::sleep_for(5ms);
      pressed = SteadyClock::now();
      show.platform.press('x');
    });
    show.pause(50ms);
    presser.join();
    EXPECT_GE(SteadyClock::now() - before, 40ms);  // at least to the refresh before the pause's end
    if (pressed - before > 30ms && attempt < 5) continue;
    EXPECT_TRUE(show.pacer.key_waiting());
    EXPECT_EQ(show.pacer.take_key(), 'x');
    EXPECT_FALSE(show.pacer.key_waiting());
    break;
  }

  Show show;
  show.pause(1ms);

  std::thread late([&show] {
    std::this_thread::sleep_for(30ms);
    show.platform.press(0, 59);
  });
  show.pacer.frame(show.surface);
  EXPECT_EQ(show.pacer.take_key(), 0);
  late.join();
  EXPECT_TRUE(show.pacer.key_waiting());
  EXPECT_EQ(show.pacer.take_key(), 59);
}

// Keys beyond the queue's room are dropped whole; closing ends a key wait with no key.
TEST(Pacer, BoundedKeysAndClose) {
  Show show;
  show.pause(1ms);
  int kept = 0;
  for (int i = 0; i < 40; ++i) kept += show.platform.press(0, 60 + i) ? 2 : 0;
  EXPECT_EQ(kept, static_cast<int>(flagshow::KeyQueue::kCapacity));
  EXPECT_FALSE(show.platform.press('y'));
  show.pause(20ms);  // past the keys' refresh
  for (int i = 0; i < kept / 2; ++i) {
    EXPECT_EQ(show.pacer.take_key(), 0);
    EXPECT_EQ(show.pacer.take_key(), 60 + i);
  }
  std::thread closer([&show] {
    std::this_thread::sleep_for(20ms);
    show.platform.close();
  });
  EXPECT_EQ(show.pacer.take_key(), -1);
  closer.join();
}

// A display with refreshes every 20 ms from 5 ms on, in virtual time: a sleep ends at the first
// refresh at or after its instant and reports it, as an animation frame does.
// A screensaver's keys: a poll finds none, however long the show runs; a key wait presents its
// picture, then answers itself with Enter, once, and the next poll finds nothing again.
TEST(Pacer, ASelfAnsweringKeyWait) {
  struct Saver : flagshow::SelfAnsweringPlatform {
    void present(const flagshow::Surface&) override { ++presented; }
    int presented = 0;
  } platform;
  Pacer pacer{platform, 10ms};
  auto surface = std::make_unique<flagshow::Surface>();
  pacer.frame(*surface);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(pacer.key_waiting());
  const int before = platform.presented;
  EXPECT_EQ(pacer.take_key(), '\r');
  EXPECT_GT(platform.presented, before) << "the wait's picture is up before it is answered";
  EXPECT_FALSE(pacer.key_waiting());
  EXPECT_EQ(pacer.take_key(), '\r') << "every wait is answered";
}

struct Frames {
  using ns = std::chrono::nanoseconds;
  static constexpr ns kPeriod = 20ms, kFirst = 5ms;
  ns t{1ms};
  int step = 0;
  std::vector<std::pair<ns, int>> presented;
  std::vector<std::pair<ns, int>> keys;  // arrival, code; in order

  ns now() { return t; }
  flagshow::PacerWoke sleep_until(ns at) {
    const ns from = std::max(t, at) - kFirst;
    t = kFirst + (from + kPeriod - 1ns) / kPeriod * kPeriod;
    return {t, true, kPeriod};
  }
  std::optional<ns> wait_key() {
    if (keys.empty()) return std::nullopt;
    t = std::max(t, keys.front().first);
    return keys.front().first;
  }
  void take_keys(ns cutoff, flagshow::KeyQueue& into) {
    while (!keys.empty() && keys.front().first <= cutoff) {
      into.push(keys.front().second);
      keys.erase(keys.begin());
    }
  }
  void present(const flagshow::Surface&) { presented.emplace_back(t, step); }
};

// The grid and the period follow the refreshes the display reports (the pacer starts at 60 Hz);
// every picture is presented at a refresh, once, in order, never before its time; a key wait
// presents its picture and goes on from the refresh its key arrives in.
TEST(Pacer, OnADisplayThatReportsItsRefreshes) {
  Frames display;
  flagshow::Surface surface;
  flagshow::BasicPacer<Frames> pacer(display);
  auto pause = [&](std::chrono::nanoseconds d) {
    const ShowTime start = pacer.now();
    pacer.frame(surface);
    pacer.pause_until(start + d);
  };
  for (display.step = 0; display.step < 100; ++display.step) pause(1ms);
  EXPECT_EQ(pacer.clock().period(), Frames::kPeriod);
  pause(500ms);  // step 100
  display.step = 101;
  const std::chrono::nanoseconds key = display.t + 1s + 3ms;  // 3 ms after a refresh
  display.keys = {{key, 'k'}};
  pacer.frame(surface);
  EXPECT_EQ(pacer.take_key(), 'k');
  EXPECT_FALSE(pacer.key_waiting());

  const auto& p = display.presented;
  ASSERT_GE(p.size(), 6u);
  for (std::size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ((p[i].first - Frames::kFirst) % Frames::kPeriod, 0ns) << "at a refresh: " << i;
    if (i > 0) {
      EXPECT_GT(p[i].first, p[i - 1].first);
      EXPECT_GT(p[i].second, p[i - 1].second);
    }
  }
  EXPECT_LE(p.size(), 100u / 20 + 4) << "one picture per refresh at most";
  const auto card = std::find_if(p.begin(), p.end(), [](const auto& x) { return x.second == 100; });
  ASSERT_NE(card, p.end());
  EXPECT_EQ(p.back().second, 101) << "the key wait presents its picture";
  EXPECT_GE(p.back().first - card->first, 500ms);
  EXPECT_EQ(pacer.clock().real_time(pacer.now()), key + 17ms) << "show time goes on from the key's refresh";
}

}  // namespace
