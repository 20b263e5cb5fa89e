// SPDX-License-Identifier: GPL-2.0-or-later
// The window's pacing by the display on the real clock, on a quiet machine and under load.
//
// Each case is one of the show's phases played through the window's show side (the core's Pacer
// on a SteadyPlatform, as the window runs it, without a display) at 60 Hz: each step draws a pixel
// and pauses, and a picture is published at each refresh the show reaches past, copied as the
// window copies it. A phase's
// length on the screen runs from the publishing of its first picture to that of the picture after
// it (the prompt after the dots), against its nominal length; the CPU is the show's thread's share
// of a core over the phase, and frames are the pictures published against the refreshes in it.
// The loaded cases first start one busy thread per core the process may run on (each bound to its
// core, each ending by itself after a bounded time) and stop them when the case ends.
// print_pause_table sums it all up after the run.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/report.h"
#include "platform/frames.h"
#include "platform/pacer.h"
#include "platform/steady.h"
#include "platform/surface.h"

namespace flagshow::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

struct Case {
  const char* id;    // in the benchmark's name
  const char* name;  // in the table
  int count;
  nanoseconds each;
  int rounds;  // the phase repeated, for phases short enough to be noisy
};

constexpr Case kCases[] = {
    {"dots", "dots: 10001 x delay(1)", 10001, 1ms, 1},
    {"wave", "wave: 89 x delay(10)", 89, 10ms, 3},
    {"fade", "fade: 64 x delay(100)", 64, 100ms, 1},
    {"card", "card: sleep(2)", 1, 2s, 2},
};
constexpr nanoseconds kPeriod{16'666'667};  // 60 Hz
constexpr double kCpuGoalPct = 2.0;         // the dots, quiet

struct Result {
  double nominal = 0;  // seconds, one round
  double worst = 0;    // the round furthest from nominal: its length on the screen, seconds
  double late = 0;     // the latest a picture was published after its refresh, seconds
  double cpu = 0, wall = 0;
  long frames = 0;  // pictures published
  double refreshes = 0;
  int busy_threads = 0;
};

// Keyed by case index and loaded (0/1).
std::map<std::pair<int, int>, Result>& results() {
  static std::map<std::pair<int, int>, Result> r;
  return r;
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<int> usable_cpus() {
  std::vector<int> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &set)) cpus.push_back(c);
  }
  if (cpus.empty()) cpus.push_back(0);
  return cpus;
}

// One busy thread on each usable core, for as long as the object lives and at most `bound`.
class Load {
 public:
  explicit Load(nanoseconds bound) {
    const auto end = Clock::now() + bound;
    for (int cpu : usable_cpus()) {
      threads_.emplace_back([this, end] {
        while (!stop_.load(std::memory_order_relaxed) && Clock::now() < end)
          for (int k = 0; k < 100'000; ++k) benchmark::DoNotOptimize(k);
      });
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      pthread_setaffinity_np(threads_.back().native_handle(), sizeof one, &one);
    }
    std::this_thread::sleep_for(200ms);  // every core busy before the first pause
  }
  ~Load() {
    stop_.store(true);
    for (auto& t : threads_) t.join();
  }
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

  int size() const { return static_cast<int>(threads_.size()); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// One round of a phase: the length of it on the screen, in seconds.
double play(const Case& c, Result& r) {
  Surface surface;
  Frame copy;
  int step = 0;
  nanoseconds first{}, after{};  // the refreshes of the first picture and of the one after the phase
  long frames = 0;
  Pacer* self = nullptr;
  struct Publisher : SteadyPlatform {
    std::function<void(const Surface&)> publish;
    void present(const Surface& s) override { publish(s); }
  } publisher;
  publisher.publish = [&](const Surface& s) {
    std::memcpy(copy.pixels.data(), s.data(), copy.pixels.size());
    copy.palette = s.shown_palette();
    benchmark::DoNotOptimize(copy);
    // Published for the refresh the clock slept to, and as late as the wake-up was.
    const nanoseconds refresh = self->clock().next_refresh();
    r.late =
        std::max(r.late, std::chrono::duration<double>(Clock::now().time_since_epoch() - refresh).count());
    if (frames++ == 0) first = refresh;
    if (step == c.count && after == nanoseconds{}) after = refresh;
  };
  Pacer pacer(publisher, kPeriod);
  self = &pacer;
  const double c0 = thread_cpu_seconds();
  const auto t0 = Clock::now();
  for (step = 0; step <= c.count; ++step) {
    surface.put(step % kWidth, step / kWidth % kHeight, step);
    const ShowTime start = pacer.now();
    pacer.frame(surface);
    // The picture after the phase needs only to be published: a pause past the next refresh.
    pacer.pause_until(start + (step < c.count ? c.each : 2 * kPeriod));
  }
  r.wall += std::chrono::duration<double>(Clock::now() - t0).count();
  r.cpu += thread_cpu_seconds() - c0;
  r.frames += frames - 1;
  const double screen = std::chrono::duration<double>(after - first).count();
  r.refreshes += screen / std::chrono::duration<double>(kPeriod).count();
  return screen;
}

void run_case(benchmark::State& state, int index, bool loaded) {
  const Case& c = kCases[index];
  Result r;
  r.nominal = std::chrono::duration<double>(c.each * c.count).count();
  std::unique_ptr<Load> load;
  if (loaded) {
    load = std::make_unique<Load>(c.each * c.count * c.rounds * 4 + 30s);
    r.busy_threads = load->size();
  }
  for (auto _ : state) {
    double total = 0;
    for (int round = 0; round < c.rounds; ++round) {
      const double screen = play(c, r);
      total += screen;
      if (round == 0 || std::abs(screen - r.nominal) > std::abs(r.worst - r.nominal)) r.worst = screen;
    }
    state.SetIterationTime(total);
  }
  results()[{index, loaded ? 1 : 0}] = r;
}

const bool registered = [] {
  for (int loaded = 0; loaded < 2; ++loaded) {
    for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
      const std::string name = std::string("timing/") + (loaded ? "loaded/" : "quiet/") + kCases[i].id;
      benchmark::RegisterBenchmark(name.c_str(), [i, loaded](benchmark::State& s) { run_case(s, i, loaded); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

double period_ms() {
  return std::chrono::duration<double, std::milli>(kPeriod).count();
}

void print_side(std::FILE* out, const Result* r) {
  if (!r) {
    std::fprintf(out, "  %8s %7s %6s %6s %6s", "-", "-", "-", "-", "-");
    return;
  }
  std::fprintf(out, "  %8.4f %+7.1f %6.1f %6.2f %6.3f", r->worst / r->nominal, 1000 * (r->worst - r->nominal),
               1000 * r->late, 100 * r->cpu / r->wall,
               r->refreshes > 0 ? static_cast<double>(r->frames) / r->refreshes : 0.0);
}

}  // namespace

void print_pause_table(std::FILE* out) {
  const auto& all = results();
  if (all.empty()) return;
  auto find = [&](int i, int loaded) -> const Result* {
    const auto it = all.find({i, loaded});
    return it == all.end() ? nullptr : &it->second;
  };
  int busy = 0;
  for (const auto& [key, r] : all) busy = std::max(busy, r.busy_threads);

  std::fprintf(
      out,
      "\nThe window's clock: each phase's length on the screen, from the refresh of its first picture "
      "to that of\nthe one after it, against nominal (the round furthest from it), at 60 Hz (one "
      "refresh: %.2f ms).\nscreen: on the screen / nominal; ms: the difference; late: the latest a "
      "picture was published after its\nrefresh (ms); CPU %%: the show's thread's share of a core; "
      "frames: pictures published per refresh.\nloaded: %d busy threads, one per core.\n\n",
      period_ms(), busy);
  std::fprintf(out, "%-24s %9s  %8s %7s %6s %6s %6s  %8s %7s %6s %6s %6s  %s\n", "", "", "quiet", "", "", "",
               "", "loaded", "", "", "", "", "");
  std::fprintf(out, "%-24s %9s  %8s %7s %6s %6s %6s  %8s %7s %6s %6s %6s  %s\n", "phase", "nominal", "screen",
               "ms", "late", "CPU %", "frames", "screen", "ms", "late", "CPU %", "frames", "goals");
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
    const Case& c = kCases[i];
    const Result* quiet = find(i, 0);
    const Result* loaded = find(i, 1);
    if (!quiet && !loaded) continue;
    std::fprintf(out, "%-24s %7.3f s", c.name, std::chrono::duration<double>(c.each * c.count).count());
    print_side(out, quiet);
    print_side(out, loaded);

    std::string goals;
    auto verdict = [&goals](const std::string& what, bool met) {
      goals += (goals.empty() ? "" : ", ") + what + (met ? " met" : " MISSED");
    };
    auto within = [](const Result* r) { return std::abs(r->worst - r->nominal) * 1000 <= period_ms(); };
    if (quiet) verdict("quiet within a refresh", within(quiet));
    if (quiet && c.each == 1ms) {
      char text[32];
      std::snprintf(text, sizeof text, "CPU <= %.0f %%", kCpuGoalPct);
      verdict(text, 100 * quiet->cpu / quiet->wall <= kCpuGoalPct);
    }
    if (loaded) verdict("loaded within a refresh", within(loaded));
    std::fprintf(out, "  %s\n", goals.c_str());
  }
}

}  // namespace flagshow::bench
