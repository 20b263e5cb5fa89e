#include "platform/headless/headless.h"

#include <algorithm>

namespace flagshow {

void HeadlessBackend::frame(const BlockingCall& call, const Surface& s) {
  release_due();
  if (hook_) hook_(call, s);
}

void HeadlessBackend::press_at(std::chrono::nanoseconds t, int code) {
  scripted_.push_back({t, code});
  std::stable_sort(scripted_.begin(), scripted_.end(),
                   [](const Scripted& a, const Scripted& b) { return a.at < b.at; });
}

void HeadlessBackend::release_due() {
  auto it = scripted_.begin();
  for (; it != scripted_.end() && it->at <= now_; ++it) keys_.push(it->code);
  scripted_.erase(scripted_.begin(), it);
}

bool HeadlessBackend::key_waiting() {
  release_due();
  return keys_.waiting();
}

int HeadlessBackend::take_key() {
  release_due();
  if (!keys_.waiting()) {
    if (scripted_.empty()) throw ShowStopped{};
    now_ = std::max(now_, scripted_.front().at);  // the wait lasts until the next scripted key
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
