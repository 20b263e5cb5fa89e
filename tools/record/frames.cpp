// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/record/frames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/headless/headless.h"
#include "show/show.h"

namespace flagshow::record {

namespace {

using namespace std::chrono_literals;

constexpr int kKey = 13;  // Enter

void press_keys(HeadlessBackend& b, const Script& script) {
  for (nanoseconds t : script.keys) b.press_at(t, kKey);
}

// A blocking call as the picture it leaves: its kind, its length and what it shows.
std::uint64_t fingerprint(const BlockingCall& c, const Surface& s) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a, eight bytes at a time
  auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(static_cast<std::uint64_t>(c.kind));
  mix(static_cast<std::uint64_t>(c.arg));
  const std::uint8_t* p = s.data();
  for (int i = 0; i < kWidth * kHeight; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, p + i, 8);
    mix(v);
  }
  for (const Rgb6& c6 : s.shown_palette()) mix(std::uint64_t{c6.r} << 16 | std::uint64_t{c6.g} << 8 | c6.b);
  return h;
}

// Finds the period of a show that loops with no key to stop it: the calls since the loop began,
// until the last ones repeat the ones before them, call for call and instant for instant.
class LoopFinder {
 public:
  struct Period {
    nanoseconds length;                                // of one pass
    long pictures;                                     // in one pass
    long resent;                                       // resends of them in one pass
    std::vector<std::pair<nanoseconds, long>> starts;  // each call of the pass: when, pictures before
  };

  // The next call, at `at`, with `pictures` and `resent` counted before it; a period once the
  // calls repeat.
  std::optional<Period> add(std::uint64_t key, nanoseconds at, long pictures, long resent) {
    const std::size_t n = calls_.size();
    calls_.push_back({key, at, pictures, resent});
    std::vector<std::size_t>& seen = where_[key];
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (const std::size_t j = *it; 2 * j + 1 >= n && repeats(j, n)) {
        Period p{at - calls_[j].at, pictures - calls_[j].pictures, resent - calls_[j].resent, {}};
        for (std::size_t i = j; i < n; ++i)
          p.starts.push_back({calls_[i].at - calls_[j].at, calls_[i].pictures});
        return p;
      }
    seen.push_back(n);
    return std::nullopt;
  }

 private:
  struct Entry {
    std::uint64_t key;
    nanoseconds at;
    long pictures, resent;
  };
  // Whether calls (j - p, j] are repeated as (n - p, n], p = n - j, at the same offsets.
  bool repeats(std::size_t j, std::size_t n) const {
    const std::size_t p = n - j;
    const nanoseconds shift = calls_[n].at - calls_[j].at;
    for (std::size_t i = 0; i < p; ++i) {
      const Entry& a = calls_[j - i];
      const Entry& b = calls_[n - i];
      if (a.key != b.key || b.at - a.at != shift) return false;
    }
    return true;
  }
  std::vector<Entry> calls_;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> where_;
};

// The pictures that start in the next `left` of a show looping with `period`.
long passes_until(const LoopFinder::Period& period, nanoseconds left) {
  if (period.length <= 0ns || left <= 0ns) return 0;
  const long whole = static_cast<long>(left / period.length);
  const nanoseconds rest = left - whole * period.length;
  long part = 0;
  for (const auto& [at, before] : period.starts)
    if (at < rest) part = before - period.starts.front().second + 1;
  return whole * period.pictures + part;
}

}  // namespace

std::vector<nanoseconds> default_keys() {
  // Prompt at 10.001 s; wave 0.89 s; title 2 s; the pass starts at 13.891 s and its last caption
  // card's pause runs from 164.891 s to 166.891 s.
  return {11001ms, 165891ms};
}

long frames_before(nanoseconds t, int fps) {
  if (t <= 0ns) return 0;
  const long long scaled = static_cast<long long>(t.count()) * fps;
  return static_cast<long>((scaled + 999'999'999) / 1'000'000'000);
}

long resends(long run, int fps) {
  return run > 1 ? (run - 2) / fps + 1 : 0;
}

std::optional<nanoseconds> video_length(const Script& script) {
  return plan_video(script, 1).length;
}

VideoPlan plan_video(const Script& script, int fps) {
  HeadlessBackend b;
  press_keys(b, script);
  nanoseconds last_key = 0ns;
  for (nanoseconds t : script.keys) last_key = std::max(last_key, t);
  const long cut = script.until ? frames_before(*script.until, fps) : -1;
  bool past_wait = false;
  long pictures = 0, resent = 0, last_start = -1;
  LoopFinder loop;
  b.set_hook([&](const BlockingCall& c, const Surface& s) {
    const nanoseconds now = b.now();
    if (script.until && now >= *script.until) throw ShowStopped{};
    // After the key wait only a key found by a poll ends the show: with none waiting and none
    // to come, it loops for ever, each pass as the one before. Without a cut that is all there
    // is to know; with one, the passes up to it are counted once one pass has repeated.
    const bool looping = past_wait && b.keys_waiting() == 0 && (script.keys.empty() || last_key <= now);
    if (looping && !script.until) throw ShowStopped{};
    if (looping) {
      if (const auto period = loop.add(fingerprint(c, s), now, pictures, resent)) {
        const long more = passes_until(*period, *script.until - now);
        pictures += more;
        if (period->pictures > 0) resent += more * period->resent / period->pictures;
        last_start = -1;  // the runs after this one are counted in those passes
        throw ShowStopped{};
      }
    }
    // A call whose picture shows from a frame of its own starts a run; the calls between two
    // frames leave only the last one's picture.
    const long start = frames_before(now, fps);
    if (start != last_start && (cut < 0 || start < cut)) {
      if (last_start >= 0) resent += resends(start - last_start, fps);
      ++pictures;
      last_start = start;
    }
    if (c.kind == Blocking::GetCh) past_wait = true;
  });
  VideoPlan plan;
  if (run_headless(b, flagshow::main)) {
    const nanoseconds end = b.now();
    plan.length = script.until ? std::min(end, *script.until) : end;
  } else {
    plan.length = script.until;  // cut, looping for ever, or waiting at the prompt for a key that never comes
  }
  if (plan.length) plan.frames = frames_before(*plan.length, fps);
  plan.pictures = std::max(1L, std::min(pictures, plan.frames));
  if (last_start >= 0 && plan.frames > last_start) resent += resends(plan.frames - last_start, fps);
  plan.resends = resent;
  return plan;
}

long play(const Script& script, int fps, nanoseconds length, FrameSink& sink) {
  const long total = frames_before(length, fps);
  long next = 0;
  HeadlessBackend b;
  press_keys(b, script);

  // Hands on the frames of instants before t, showing s.
  auto up_to = [&](nanoseconds t, const Surface& s) {
    const long n = std::min(frames_before(t, fps), total) - next;
    if (n > 0) {
      sink.frames(s, n);
      next += n;
    }
  };
  // A key wait's picture, kept until the wait is over.
  std::unique_ptr<Surface> waiting;

  b.set_hook([&](const BlockingCall& c, const Surface& s) {
    if (waiting) {
      up_to(c.start, *waiting);
      waiting.reset();
    }
    if (next < total) {
      // Up until the call is over, when that is known as it starts; a key wait's once the key comes.
      if (const auto end = c.end()) {
        up_to(*end, s);
      } else {
        waiting = std::make_unique<Surface>(s);
      }
    }
    if (next >= total) throw ShowStopped{};
  });
  run_headless(b, flagshow::main);
  if (waiting) up_to(length, *waiting);  // a key that never comes: the prompt stays up
  return next;
}

}  // namespace flagshow::record
