// SPDX-License-Identifier: GPL-2.0-or-later
// The show over many passes in virtual time: every pass paints the same frames as the first, and
// holds no more memory after the last pass than after the first. Also: the show without its
// stroked fonts, and a flood of key presses.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/keyqueue.h"
#include "show/show.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count of live heap bytes (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace flagshow {
namespace {

// A pass takes about twice as long under the sanitizers, where a hundred passes keep the suite
// quick and still show leaks and heap growth. FLAGSHOW_LONGRUN_PASSES sets another number.
int passes() {
  if (const char* env = std::getenv("FLAGSHOW_LONGRUN_PASSES"); env && std::atoi(env) > 0)
    return std::atoi(env);
#if defined(__SANITIZE_ADDRESS__)
  return 100;
#else
  return 1000;
#endif
}

constexpr int kEntries = static_cast<int>(show_table.size());
constexpr int kFramesPerPass = 2 * kEntries;  // each painter's pause, then each caption's

// Bytes of heap the program holds right now.
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();  // ASan replaces malloc; mallinfo sees nothing
#elif defined(_WIN32)
  _HEAPINFO block{};  // the C runtime's heap, block by block
  std::size_t used = 0;
  while (_heapwalk(&block) == _HEAPOK)
    if (block._useflag == _USEDENTRY) used += block._size;
  return used;
#else
  return mallinfo2().uordblks;
#endif
}

// A hash of what the frame shows: every colour number and the 16 colours they show.
std::uint64_t frame_hash(const Surface& s) {
  std::uint64_t h = 0x9E3779B97F4A7C15u;
  auto mix = [&h](std::uint64_t w) {
    h ^= w;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 32;
  };
  for (int i = 0; i < kWidth * kHeight; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    mix(w);
  }
  for (const Rgb6& c : s.shown_palette()) mix(c.r | c.g << 8 | c.b << 16);
  return h;
}

// Hooks a backend so that it presses the dedication key at the key wait and counts the key polls
// and the pauses that follow; on_sleep sees each pause with its index after the title's.
struct Show {
  HeadlessBackend backend;
  long polls = 0;
  long sleeps = -1;  // -1 until the key wait; 0 is the title's pause
  long delays_since_poll = 0;
  bool returned = false;

  template <typename OnSleep, typename OnPoll>
  void play(const std::string& font_folder, OnSleep on_sleep, OnPoll on_poll) {
    backend.set_hook([&, on_sleep, on_poll](const BlockingCall& c, const Surface& s) mutable {
      switch (c.kind) {
        case Blocking::GetCh:
          if (!backend.key_waiting()) backend.press(13);
          sleeps = 0;
          break;
        case Blocking::KbHit:
          delays_since_poll = 0;
          on_poll(++polls);
          break;
        case Blocking::Sleep:
          if (sleeps >= 0) on_sleep(sleeps++, c, s);
          break;
        case Blocking::Delay:
          ++delays_since_poll;
          break;
      }
    });
    returned = run_headless(backend, flagshow::main, font_folder);
  }
};

TEST(LongRun, EveryPassPaintsTheFirstPassFramesAndHoldsNoMoreMemory) {
  const int kPasses = passes();
  Show show;
  std::array<std::uint64_t, kFramesPerPass> first{};
  long mismatches = 0, first_bad = -1;
  std::size_t heap_first = 0, heap_last = 0;
  bool stopping = false;
  Rgb6 closing_colour{};
  std::uint8_t closing_field = 0;

  const auto started = std::chrono::steady_clock::now();
  show.play(
      default_font_folder(),
      [&](long n, const BlockingCall& c, const Surface& s) {
        if (stopping) {  // the closing card's final pause
          closing_colour = s.shown(1);
          closing_field = s.pixel(0, 0);
          return;
        }
        if (n == 0) return;  // the title
        const long frame = (n - 1) % kFramesPerPass, pass = (n - 1) / kFramesPerPass;
        EXPECT_EQ(c.arg, frame == 0 ? 3 : 2);
        const std::uint64_t h = frame_hash(s);
        if (pass == 0) {
          first[frame] = h;
        } else if (h != first[frame]) {
          if (mismatches++ == 0) first_bad = n - 1;
        }
        if (frame == kFramesPerPass - 1 && pass == 0) heap_first = heap_in_use();
        if (frame == kFramesPerPass - 1 && pass == kPasses - 1) heap_last = heap_in_use();
      },
      [&](long poll) {
        if (poll == 1L * kPasses * kEntries + 1) {
          show.backend.press(' ');
          stopping = true;
        }
      });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  EXPECT_TRUE(show.returned);
  EXPECT_EQ(show.polls, 1L * kPasses * kEntries + 1);
  // Every flag and every caption card differs from the others, so equal passes mean something.
  EXPECT_EQ(std::set<std::uint64_t>(first.begin(), first.end()).size(), first.size());
  EXPECT_EQ(mismatches, 0) << "first differing frame: pass " << first_bad / kFramesPerPass + 1 << ", frame "
                           << first_bad % kFramesPerPass;
  EXPECT_NE(heap_first, 0u);
  EXPECT_EQ(heap_last, heap_first) << "heap after pass 1: " << heap_first << " bytes";
  // The closing card ran to its end: all 64 fade steps, the field in colour 1 at the last one.
  EXPECT_EQ(show.delays_since_poll, 64);
  EXPECT_EQ(closing_field, 1);
  EXPECT_EQ(closing_colour, (Rgb6{63, 63, 1}));
  std::printf(
      "%d passes in %.2f s (%.1f ms a pass); heap in use after pass 1 and pass %d: %zu and %zu bytes\n",
      kPasses, seconds, 1000.0 * seconds / kPasses, kPasses, heap_first, heap_last);
}

// Without the stroked fonts every text falls back to the built-in 8 x 8 font at size 1: each
// caption is written in a box 8 pixels a character wide and 8 high, centred, in three layers.
TEST(LongRun, WithNoFontFolderAPassRunsInTheBuiltInFont) {
  Show show;
  Surface painted;  // the flag as it stood at its pause, before the caption card
  long captions = 0;
  show.play(
      "/nonexistent",
      [&](long n, const BlockingCall&, const Surface& s) {
        if (n == 0 || n > kFramesPerPass) return;
        if (n % 2 == 1) {
          painted = s;
          return;
        }
        const std::string_view name = show_table[(n - 1) / 2].caption;
        EXPECT_EQ(textwidth(name.data()), 8 * static_cast<int>(name.size())) << name;
        // The pixels the caption card changed, apart from its veil of grey dots on odd columns of
        // even rows, are its text.
        int left = kWidth, right = -1, top = kHeight, bottom = -1;
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) {
            const bool veil = x % 2 == 1 && y % 2 == 0 && s.pixel(x, y) == 7;
            if (veil || s.pixel(x, y) == painted.pixel(x, y)) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
        ASSERT_GE(right, 0) << name << ": no text drawn";
        const int w = 8 * static_cast<int>(name.size());
        EXPECT_GE(left, kWidth / 2 - w / 2 - 2) << name;
        EXPECT_LE(right, kWidth / 2 + w / 2 + 1) << name;
        EXPECT_GE(top, kHeight / 2 - 4 - 1) << name;
        EXPECT_LE(bottom, kHeight / 2 + 4 + 1) << name;
        ++captions;
      },
      [&](long poll) {
        if (poll == kEntries + 1) show.backend.press(' ');
      });
  EXPECT_TRUE(show.returned);
  EXPECT_EQ(captions, kEntries);
}

TEST(LongRun, TenThousandKeysAtOnceStopTheShowOnceWithTheQueueFull) {
  Show show;
  std::size_t before = 0, after = 0;
  show.play(
      default_font_folder(),
      [&](long n, const BlockingCall&, const Surface&) {
        if (n != 1) return;  // India's pause, before the first poll
        before = heap_in_use();
        for (int i = 0; i < 10'000; ++i) show.backend.press('a' + i % 26);
        after = heap_in_use();
      },
      [](long) {});
  EXPECT_TRUE(show.returned);
  EXPECT_EQ(show.polls, 1);
  EXPECT_EQ(show.delays_since_poll, 64);  // the closing card's fade ran once
  EXPECT_EQ(show.backend.keys_waiting(), KeyQueue::kCapacity);
  EXPECT_EQ(after, before) << "the presses took heap memory";
}

}  // namespace
}  // namespace flagshow
