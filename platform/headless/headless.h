// SPDX-License-Identifier: GPL-2.0-or-later
// Headless backend: the show in virtual time, for tests and tools.
//
// Platform: none; no display, no real clock. A pause advances the virtual clock and returns at
// once. Keys are scripted: pressed now, or at a chosen virtual time. A hook sees every blocking
// call with the frame as it stands, and may script keys or throw ShowStopped to end the run.
// Limitations: getch with no key waiting and none scripted ends the run (ShowStopped), since no
// one could ever press one. Dependencies: the platform core only.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/context.h"
#include "platform/keyqueue.h"

namespace flagshow {

// Thrown out of a blocking call to end a headless run.
struct ShowStopped {};

class HeadlessBackend : public Backend {
 public:
  using Hook = std::function<void(const BlockingCall&, const Surface&)>;

  bool open() override { return true; }
  void frame(const BlockingCall& call, const Surface& s) override;
  ShowTime now() override { return now_; }
  void pause_until(ShowTime t) override { now_ = std::max(now_, t); }
  bool key_waiting() override;
  int take_key() override;

  void set_hook(Hook h) { hook_ = std::move(h); }
  // Presses a key now (one code, or 0 and a scan code).
  bool press(int code) { return keys_.push(code); }
  bool press(int first, int second) { return keys_.push(first, second); }
  // Presses a key once the virtual clock reaches t.
  void press_at(std::chrono::nanoseconds t, int code);
  std::size_t keys_waiting() const { return keys_.size(); }

 private:
  struct Scripted {
    std::chrono::nanoseconds at;
    int code;
  };
  void release_due();

  std::chrono::nanoseconds now_{0};
  KeyQueue keys_;
  std::vector<Scripted> scripted_;  // released up to next_; from there sorted when sorted_
  std::size_t next_ = 0;
  bool sorted_ = true;
  Hook hook_;
};

// Runs `entry` (the show's main) on a fresh context backed by `b`, until it returns or a hook
// throws ShowStopped. Returns true when the show returned by itself.
bool run_headless(HeadlessBackend& b, void (*entry)(),
                  const std::string& font_folder = default_font_folder());

}  // namespace flagshow
