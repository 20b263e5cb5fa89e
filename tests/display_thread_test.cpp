// SPDX-License-Identifier: GPL-2.0-or-later
// The display thread every windowed backend runs: a frame published wakes it once however many
// follow, an unchanged picture wakes nobody, a stop ends a thread that loops until told, and a
// stop gives up after its bound on a thread that hangs, where finish() then ends the program.
#include "platform/display_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/surface.h"

namespace flagshow {
namespace {

using namespace std::chrono_literals;

TEST(DisplayThread, PublishingWakesTheThreadOnceUntilItTakesTheWakeUp) {
  std::atomic<int> nudges{0};
  auto d = std::make_unique<DisplayThread>([&nudges] { ++nudges; });  // frames of 300 kB each
  auto s = std::make_unique<Surface>();
  for (int i = 1; i <= 5; ++i) {
    s->put(i, 0, 15);
    EXPECT_TRUE(d->publish(*s));
  }
  EXPECT_EQ(nudges, 1) << "one wake-up in flight, however many frames follow";
  EXPECT_TRUE(d->frames().take());
  d->took_wake();
  EXPECT_FALSE(d->publish(*s)) << "the picture published last";
  EXPECT_EQ(nudges, 1);
  s->put(9, 9, 4);
  EXPECT_TRUE(d->publish(*s));
  EXPECT_EQ(nudges, 2);
}

// A display thread as a backend runs one: it sleeps until nudged, then looks at the frames.
struct Sleeper {
  std::mutex mu;
  std::condition_variable cv;
  bool nudged = false;
  int frames_taken = 0;

  void nudge() {
    {
      std::lock_guard lock(mu);
      nudged = true;
    }
    cv.notify_all();
  }
  void run(DisplayThread& d) {
    while (!d.stopping()) {
      std::unique_lock lock(mu);
      cv.wait(lock, [this] { return nudged; });
      nudged = false;
      lock.unlock();
      d.took_wake();
      if (d.frames().take()) ++frames_taken;
    }
  }
};

TEST(DisplayThread, StopEndsAThreadThatLoopsUntilTold) {
  Sleeper sleeper;
  auto d = std::make_unique<DisplayThread>([&sleeper] { sleeper.nudge(); });
  d->start([&] { sleeper.run(*d); });
  auto s = std::make_unique<Surface>();
  s->put(0, 0, 15);
  d->publish(*s);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(d->stop(60s));
  EXPECT_FALSE(d->running());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
}

TEST(DisplayThread, StopGivesUpAfterItsBoundOnAThreadThatHangs) {
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  auto d = std::make_unique<DisplayThread>([] {});
  d->start([&] {  // stuck in its display library, whatever it is told
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return released; });
  });
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(d->stop(200ms));
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, 200ms);
  EXPECT_LT(waited, 20s);
  EXPECT_TRUE(d->running());
  {
    std::lock_guard lock(mu);
    released = true;
  }
  cv.notify_all();
  EXPECT_TRUE(d->stop(60s));
}

TEST(DisplayThreadDeathTest, FinishEndsTheProgramWithStatusZeroWhenTheThreadHangs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static std::mutex mu;
        static std::condition_variable cv;
        static DisplayThread* d = new DisplayThread([] {});  // the process ends with it running
        d->start([] {
          std::unique_lock lock(mu);
          cv.wait(lock, [] { return false; });
        });
        d->finish(100ms);
        std::fputs("finish returned\n", stderr);
        std::abort();
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace flagshow
