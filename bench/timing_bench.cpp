// Timing fidelity of the window's pauses on the real clock: the show's runs of pauses, each step
// publishing a frame first as the show's delay and sleep do. Reports the measured time over the
// nominal one (`ratio`, goal <= 1.01) and the process's CPU time as a share of the wall time
// (`cpu_pct`, goal <= 2).
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

#include "platform/surface.h"
#include "platform/window/window.h"

namespace {

using namespace std::chrono_literals;
using flagshow::Blocking;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// `count` pauses of `each`, as `count` calls of delay(ms) or sleep(s).
void run_pauses(benchmark::State& state, Blocking kind, int count, std::chrono::nanoseconds each) {
  flagshow::WindowBackend window;  // not opened: frames go to its buffer, nothing is shown
  flagshow::Surface surface;
  const long arg = kind == Blocking::Sleep ? static_cast<long>(each / 1s) : static_cast<long>(each / 1ms);
  const double nominal = std::chrono::duration<double>(each * count).count();
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    const double c0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      surface.put(i % flagshow::kWidth, i / flagshow::kWidth % flagshow::kHeight, i);
      window.frame({kind, arg}, surface);
      window.pause(each);
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += cpu_seconds() - c0;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["nominal_s"] = nominal;
  state.counters["ratio"] = wall / runs / nominal;
  state.counters["cpu_pct"] = 100 * cpu / wall;
}

void BM_Timing_Dedication_10001xDelay1(benchmark::State& state) {
  run_pauses(state, Blocking::Delay, 10001, 1ms);
}
void BM_Timing_Wave_89xDelay10(benchmark::State& state) {
  run_pauses(state, Blocking::Delay, 89, 10ms);
}
void BM_Timing_Fade_64xDelay100(benchmark::State& state) {
  run_pauses(state, Blocking::Delay, 64, 100ms);
}
void BM_Timing_Sleep2(benchmark::State& state) {
  run_pauses(state, Blocking::Sleep, 1, 2s);
}

}  // namespace

BENCHMARK(BM_Timing_Dedication_10001xDelay1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timing_Wave_89xDelay10)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timing_Fade_64xDelay100)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Timing_Sleep2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
