// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows backend, the show's side: publishing frames to the display thread, the pauses'
// refreshes on the compositor's, and start and end.
#include <dwmapi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/signals.h"
#include "platform/windows/impl.h"

namespace flagshow::win {

using namespace std::chrono_literals;

void end_now(int status) {
  std::fflush(nullptr);
  _exit(status);
}

// Sleeps on the monotonic clock until `at` and, where DWM reports its timing, on until the
// compositor's first vertical blank at or after it (its refreshes are the pacer's grid, so that
// is `at` itself but for the show's first call), and says which blank that was: the last one
// before the wake-up, for a wake-up that came late.
Pacer::Platform::Woke WinBackend::Impl::sleep_on_blanks(SteadyPlatform& clock, Pacer::ns at) {
  using Woke = Pacer::Platform::Woke;
  const Woke woke = clock.SteadyPlatform::sleep_until(at);
  DWM_TIMING_INFO timing{};
  timing.cbSize = sizeof timing;
  LARGE_INTEGER frequency{}, counter{};
  if (FAILED(DwmGetCompositionTimingInfo(nullptr, &timing)) || !QueryPerformanceFrequency(&frequency) ||
      !QueryPerformanceCounter(&counter))
    return woke;
  const Pacer::ns now = clock.now();
  const long long hz = frequency.QuadPart;
  const long long ticks = static_cast<long long>(timing.qpcRefreshPeriod);
  // Between 500 Hz and 10 Hz, or not a period to trust.
  if (ticks <= 0 || ticks * 500 < hz || ticks * 10 > hz) return woke;
  const auto to_ns = [hz](long long n) {
    return Pacer::ns{n / hz * 1'000'000'000 + n % hz * 1'000'000'000 / hz};
  };
  long long since = (counter.QuadPart - static_cast<long long>(timing.qpcVBlank)) % ticks;
  if (since < 0) since += ticks;
  const Pacer::ns period = to_ns(ticks);
  const Pacer::ns last = now - to_ns(since);  // the last blank at or before now
  // A grid instant a little after a blank stands for that blank (the two clocks' rounding).
  constexpr Pacer::ns kSlack = 1ms;
  Pacer::ns blank = last;
  while (blank - period >= at - kSlack) blank -= period;
  while (blank < at - kSlack) blank += period;
  if (blank > now) {
    clock.SteadyPlatform::sleep_until(blank);
    return Woke{blank, true, period};
  }
  return Woke{last, true, period};
}

std::unique_ptr<SteadyPlatform> WinBackend::Impl::show_side_for(const WinOptions& o, DisplayThread& d) {
  if (o.mode == WinOptions::Mode::Window) return std::make_unique<ShowSide<SteadyPlatform>>(d);
  return std::make_unique<ShowSide<SelfAnsweringPlatform>>(d);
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
  // Ctrl+C, Ctrl+Break or the console closed (a program started from one) end it at once.
  static std::once_flag prepared;
  std::call_once(prepared, end_on_signals_in_a_thread);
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
