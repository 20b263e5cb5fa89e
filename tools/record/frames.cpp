#include "tools/record/frames.h"

#include <algorithm>
#include <memory>

#include "platform/headless/headless.h"
#include "show/show.h"

namespace flagshow::record {

namespace {

using namespace std::chrono_literals;

constexpr int kKey = 13;  // Enter

void press_keys(HeadlessBackend& b, const Script& script) {
  for (nanoseconds t : script.keys) b.press_at(t, kKey);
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

std::optional<nanoseconds> video_length(const Script& script) {
  HeadlessBackend b;
  press_keys(b, script);
  std::vector<nanoseconds> keys = script.keys;
  std::sort(keys.begin(), keys.end());
  bool past_wait = false;
  b.set_hook([&](const BlockingCall& c, const Surface&) {
    const nanoseconds now = b.now();
    if (script.until && now >= *script.until) throw ShowStopped{};
    // After the key wait only a key found by a poll ends the show: with none waiting and none
    // to come, it loops for ever.
    if (past_wait && b.keys_waiting() == 0 && (keys.empty() || keys.back() <= now)) throw ShowStopped{};
    if (c.kind == Blocking::GetCh) past_wait = true;
  });
  if (run_headless(b, flagshow::main)) {
    const nanoseconds end = b.now();
    return script.until ? std::min(end, *script.until) : end;
  }
  // Cut, looping for ever, or waiting at the prompt for a key that never comes.
  return script.until;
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
