// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/headless/headless.h"

#include <algorithm>

namespace flagshow {

void HeadlessBackend::frame(const BlockingCall& call, const Surface& s) {
  release_due();
  if (hook_) hook_(call, s);
}

void HeadlessBackend::press_at(std::chrono::nanoseconds t, int code) {
  // Sorted once, when the script is first read: a script of many keys costs n log n, not n^2.
  if (sorted_ && next_ < scripted_.size() && t < scripted_.back().at) sorted_ = false;
  scripted_.push_back({t, code});
}

void HeadlessBackend::release_due() {
  if (!sorted_) {
    std::stable_sort(scripted_.begin() + static_cast<std::ptrdiff_t>(next_), scripted_.end(),
                     [](const Scripted& a, const Scripted& b) { return a.at < b.at; });
    sorted_ = true;
  }
  for (; next_ < scripted_.size() && scripted_[next_].at <= now_; ++next_) keys_.push(scripted_[next_].code);
  if (next_ == scripted_.size()) {
    scripted_.clear();
    next_ = 0;
  }
}

bool HeadlessBackend::key_waiting() {
  release_due();
  return keys_.waiting();
}

int HeadlessBackend::take_key() {
  release_due();
  if (!keys_.waiting()) {
    if (next_ == scripted_.size()) throw ShowStopped{};
    now_ = std::max(now_, scripted_[next_].at);  // the wait lasts until the next scripted key
    release_due();
  }
  return keys_.try_pop();
}

bool run_headless(HeadlessBackend& b, void (*entry)(), const std::string& font_folder) {
  Context ctx(&b, font_folder);
  ScopedContext scope(ctx);
  try {
    entry();
    return true;
  } catch (const ShowStopped&) {
    return false;
  }
}

}  // namespace flagshow
