// SPDX-License-Identifier: GPL-2.0-or-later
// The pacing core on the real clock (a native backend's SteadyPlatform): what it publishes, and keys from
// another thread. Only lower bounds on time are checked (a pause never ends early), so a busy machine cannot
// fail them; how close to nominal the pacing comes is the benchmark's business.
#include "platform/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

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
  Show show;
  show.pause(1ms);
  const auto before = SteadyClock::now();
  std::thread presser([&show] {
    std::this_thread::sleep_for(5ms);
    show.platform.press('x');
  });
  show.pause(50ms);
  presser.join();
  EXPECT_GE(SteadyClock::now() - before, 40ms);  // at least to the refresh before the pause's end
  EXPECT_TRUE(show.pacer.key_waiting());
  EXPECT_EQ(show.pacer.take_key(), 'x');
  EXPECT_FALSE(show.pacer.key_waiting());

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

}  // namespace
