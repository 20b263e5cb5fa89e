// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows backend, the show's side: publishing frames to the display thread, the pauses'
// refreshes on the compositor's, and start and end.
#include <dwmapi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/windows/impl.h"

namespace flagshow::win {

using namespace std::chrono_literals;

void end_now(int status) {
  std::fflush(nullptr);
  _exit(status);
}

// Sleeps on the monotonic clock, then, where DWM reports its timing, puts the pacer's refreshes
// on its vertical blanks: the last one at or before the wake-up, with DWM's period.
Pacer::Platform::Woke WinBackend::Impl::ShowSide::sleep_until(Pacer::ns at) {
  const Woke woke = SteadyPlatform::sleep_until(at);
  DWM_TIMING_INFO timing{};
  timing.cbSize = sizeof timing;
  LARGE_INTEGER frequency{}, counter{};
  if (FAILED(DwmGetCompositionTimingInfo(nullptr, &timing)) || !QueryPerformanceFrequency(&frequency) ||
      !QueryPerformanceCounter(&counter))
    return woke;
  const long long period = static_cast<long long>(timing.qpcRefreshPeriod);
  const long long hz = frequency.QuadPart;
  // Between 500 Hz and 10 Hz, or not a period to trust.
  if (period <= 0 || period * 500 < hz || period * 10 > hz) return woke;
  long long since = (counter.QuadPart - static_cast<long long>(timing.qpcVBlank)) % period;
  if (since < 0) since += period;
  const auto ticks = [hz](long long n) { return Pacer::ns{n / hz * 1'000'000'000 + n % hz * 1'000'000'000 / hz}; };
  return Woke{now() - ticks(since), true, ticks(period)};
}

std::optional<Pacer::ns> WinBackend::Impl::ShowSide::wait_key() {
  if (impl.keys_reach_show()) return SteadyPlatform::wait_key();
  answered = true;  // no key ever reaches a saver: its key wait answers itself now
  return now();
}

void WinBackend::Impl::ShowSide::take_keys(Pacer::ns cutoff, KeyQueue& into) {
  if (impl.keys_reach_show()) return SteadyPlatform::take_keys(cutoff, into);
  if (answered) into.push('\r');
  answered = false;
}

WinBackend::WinBackend(WinOptions options) : impl_(std::make_unique<Impl>(options)) {}

WinBackend::~WinBackend() {
  finish();
}

Pacer& WinBackend::pacer() {
  return impl_->pacer;
}

namespace {

// How long the end waits for the display thread to close the window.
constexpr auto kCloseTime = 2s;

}  // namespace

bool WinBackend::open() {
  Impl& m = *impl_;
  if (m.display.running()) return true;
  {
    std::lock_guard lock(m.start_mu);
    m.start = Impl::Start::Pending;
    m.failure.clear();
  }
  m.display.start([&m] { m.run(); });
  std::unique_lock lock(m.start_mu);
  m.start_cv.wait(lock, [&m] { return m.start != Impl::Start::Pending; });
  if (m.start == Impl::Start::Opened) {
    m.pacer.set_period(m.refresh_period);
    return true;
  }
  const std::string reason = m.failure;
  lock.unlock();
  m.display.join();
  std::fprintf(stderr, "flagshow: cannot open a window: %s\n", reason.c_str());
  return false;
}

// A display thread that does not close the window within kCloseTime ends the program instead.
void WinBackend::finish() {
  Impl& m = *impl_;
  if (!m.display.running()) return;
  m.pacer.finish();  // the show's last pause, whole on the screen
  m.display.finish(kCloseTime);
}

}  // namespace flagshow::win
