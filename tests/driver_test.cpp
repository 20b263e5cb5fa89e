// SPDX-License-Identifier: GPL-2.0-or-later
// The show's flow in virtual time: the table's pauses, the key poll after each flag, and the stop.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "show/show.h"

namespace flagshow {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

struct Event {
  Blocking kind;
  long arg;
  nanoseconds at;
};

// Plays the show, pressing `dedication_key` at the key wait, and records every blocking call.
// `on_call` may script more keys or throw ShowStopped to end the run.
struct Recording {
  HeadlessBackend backend;
  std::vector<Event> events;
  bool returned = false;

  template <typename F>
  void play(F on_call) {
    backend.set_hook([&](const BlockingCall& c, const Surface&) {
      events.push_back({c.kind, c.arg, backend.now()});
      if (c.kind == Blocking::GetCh && !backend.key_waiting()) backend.press(13);
      on_call(events.back(), events.size() - 1);
    });
    returned = run_headless(backend, flagshow::main);
  }
  void play() {
    play([](const Event&, std::size_t) {});
  }

  // Index of the n-th (0-based) call of `kind` with `arg`, or -1.
  long find(Blocking kind, long arg, int n = 0) const {
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i].kind == kind && events[i].arg == arg && n-- == 0) return static_cast<long>(i);
    return -1;
  }
  long polls() const {
    long n = 0;
    for (const Event& e : events) n += e.kind == Blocking::KbHit;
    return n;
  }
  // The calls after the last key poll: the closing card alone must follow it.
  void expect_closing_follows_last_poll() const {
    long last = -1;
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i].kind == Blocking::KbHit) last = static_cast<long>(i);
    ASSERT_GE(last, 0);
    std::vector<Event> tail(events.begin() + last + 1, events.end());
    ASSERT_EQ(tail.size(), 65u);
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(tail[i].kind, Blocking::Delay);
      EXPECT_EQ(tail[i].arg, 100);
    }
    EXPECT_EQ(tail[64].kind, Blocking::Sleep);
    EXPECT_EQ(tail[64].arg, 2);
  }
};

TEST(Driver, KeyWaitingAtTheFirstPollStopsAfterIndiaWithNoCaption) {
  Recording r;
  // A second key pressed with the dedication key is still waiting at the first poll.
  r.play([&](const Event& e, std::size_t) {
    if (e.kind == Blocking::GetCh) r.backend.press('x');
  });
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(r.polls(), 1);
  const long india = r.find(Blocking::Sleep, 3);
  ASSERT_GE(india, 0);
  EXPECT_EQ(r.events[india + 1].kind, Blocking::KbHit);
  r.expect_closing_follows_last_poll();
}

TEST(Driver, TwoCodeDedicationKeyLeavesItsSecondCodeToStopTheShow) {
  Recording r;
  r.backend.press(0, 59);  // F1 pressed during the dots
  r.play();
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(r.polls(), 1);
  EXPECT_EQ(r.backend.keys_waiting(), 1u);  // the scan code is never read
}

TEST(Driver, WithNoKeyAPassPauses153SecondsAndIndiaFollowsSeychelles) {
  Recording r;
  int indias = 0;
  r.play([&](const Event& e, std::size_t) {
    if (e.kind == Blocking::Sleep && e.arg == 3 && ++indias == 2) throw ShowStopped{};
  });
  EXPECT_FALSE(r.returned);
  const long first = r.find(Blocking::Sleep, 3, 0);
  const long second = r.find(Blocking::Sleep, 3, 1);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // From the first painter's pause to the same pause of the next pass: 77 s after painters, 76 s
  // after captions, no other pause.
  EXPECT_EQ(r.events[second].at - r.events[first].at, 153s);
  // Between them: 38 polls, 38 caption pauses and 37 two-second painter pauses.
  int polls = 0, sleeps2 = 0;
  for (long i = first + 1; i < second; ++i) {
    const Event& e = r.events[i];
    polls += e.kind == Blocking::KbHit;
    sleeps2 += e.kind == Blocking::Sleep && e.arg == 2;
    EXPECT_NE(e.kind, Blocking::Delay) << "no flag or caption pauses in short steps";
  }
  EXPECT_EQ(polls, 38);
  EXPECT_EQ(sleeps2, 38 + 37);
  // The title stays 2 s before the first painter.
  EXPECT_EQ(r.events[first - 1].kind, Blocking::Sleep);
  EXPECT_EQ(r.events[first - 1].arg, 2);
}

TEST(Driver, KeyDuringACaptionIsActedOnAfterTheNextFlagAndItsPause) {
  Recording r;
  r.play([&](const Event& e, std::size_t i) {
    // The pause right after the fifth poll is the fifth caption card's: press a second into it.
    if (e.kind == Blocking::Sleep && i > 0 && r.events[i - 1].kind == Blocking::KbHit && r.polls() == 5)
      r.backend.press_at(r.backend.now() + 1s, 'k');
  });
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(r.polls(), 6);  // entry 6's painter and pause ran, then its poll stopped the show
  r.expect_closing_follows_last_poll();
}

TEST(Driver, SeveralKeysStopTheShowOnceAndNoneIsRead) {
  Recording r;
  r.play([&](const Event& e, std::size_t) {
    if (e.kind == Blocking::Sleep && e.arg == 3)
      for (int i = 0; i < 5; ++i) r.backend.press('a' + i);
  });
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(r.polls(), 1);
  EXPECT_EQ(r.backend.keys_waiting(), 5u);
}

TEST(Driver, OpeningRunsOnceAndStartsWithTheKeyWait) {
  Recording r;
  r.play([](const Event& e, std::size_t) {
    if (e.kind == Blocking::Sleep && e.arg == 3) throw ShowStopped{};
  });
  EXPECT_EQ(r.find(Blocking::GetCh, 0, 1), -1) << "the key is waited for once";
  // 10,001 one-millisecond pauses before the key wait, 89 ten-millisecond wave steps after it.
  const long getch = r.find(Blocking::GetCh, 0);
  ASSERT_GE(getch, 0);
  long ones = 0, tens = 0;
  for (long i = 0; i < getch; ++i) ones += r.events[i].kind == Blocking::Delay && r.events[i].arg == 1;
  for (long i = getch; i < r.find(Blocking::Sleep, 2); ++i)
    tens += r.events[i].kind == Blocking::Delay && r.events[i].arg == 10;
  EXPECT_EQ(ones, 10001);
  EXPECT_EQ(tens, 89);
}

// Every text the show writes reaches the backend, once per layer, as it is drawn: after the dots
// for the prompt, and the caption before its card's pause.
TEST(Driver, EveryTextWrittenReachesTheBackendAsItIsDrawn) {
  struct Texts : HeadlessBackend {
    std::vector<std::string> seen;
    long calls = 0;  // blocking calls so far
    long prompt_after = -1, india_after = -1;
    void text(const char* t) override {
      seen.emplace_back(t);
      if (seen.back() == "Press any key to start") prompt_after = calls;
      if (seen.back() == "INDIA") india_after = calls;
    }
  } b;
  int polls = 0;
  b.set_hook([&](const BlockingCall& c, const Surface&) {
    ++b.calls;
    if (c.kind == Blocking::GetCh) b.press(13);
    if (c.kind == Blocking::KbHit && ++polls == 1) b.press_at(b.now() + 1s, 'k');  // during India's caption
  });
  ASSERT_TRUE(run_headless(b, flagshow::main));
  const std::string d1 = "This program is dedicated", d2 = "to my mother nation INDIA",
                    d3 = "Which is my inspiration", title = "WELCOME TO QUILVANTE",
                    credit = "ZEMBORATHIL & QUENDRO";
  const std::vector<std::string> want = {
      d1,     d1,     d2,    d2,      d3,      d3,      "Press any key to start",
      title,  title,  title, "INDIA", "INDIA", "INDIA", "Programmed by:",
      credit, credit, credit};
  EXPECT_EQ(b.seen, want);
  EXPECT_EQ(b.prompt_after, 10001) << "the prompt comes after the dots, before the key wait";
  EXPECT_EQ(b.india_after, 10001 + 1 + 89 + 1 + 1 + 1) << "the caption comes after the first poll";
}

}  // namespace
}  // namespace flagshow
