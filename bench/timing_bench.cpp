// Timing fidelity of the window's pauses on the real clock, on a quiet machine and under load.
//
// Each case is one of the show's runs of pauses, each step publishing a frame first as the show's
// delay and sleep do. The same thread times our pauses and, interleaved with them block by block
// so that both meet the same conditions, the same steps with a plain clock_nanosleep to an
// absolute deadline one pause after each call began. Both run with the thread's settings from its
// first pause (timer slack, time slice), so the comparison is between the ways of pausing. The loaded cases
// first start one busy thread per core the process may run on (each bound to its core, each ending by itself
// after a bounded time) and stop them when the case ends. print_pause_table sums it all up after the run.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/report.h"
#include "platform/surface.h"
#include "platform/window/window.h"

namespace flagshow::bench {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

struct Case {
  const char* id;    // in the benchmark's name
  const char* name;  // in the table
  Blocking kind;
  int count;
  nanoseconds each;
  int rounds;   // the run repeated, for cases short enough to be noisy
  int block;    // pauses per block before the other side takes its turn
  double goal;  // quiet ratio goal; 0: none
};

constexpr Case kCases[] = {
    {"10001x_delay1", "10001 x delay(1)", Blocking::Delay, 10001, 1ms, 1, 500, 1.005},
    {"89x_delay10", "89 x delay(10)", Blocking::Delay, 89, 10ms, 3, 89, 1.002},
    {"64x_delay100", "64 x delay(100)", Blocking::Delay, 64, 100ms, 1, 16, 1.002},
    {"1x_sleep2", "sleep(2)", Blocking::Sleep, 1, 2s, 2, 1, 0},
};
constexpr double kCpuGoalPct = 2.0;  // quiet 10001 x delay(1)
constexpr double kLoadedGoal = 1.07;

struct Side {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds of this thread's CPU time
};

struct Result {
  double nominal = 0;  // seconds, per side
  Side ours, plain;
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

template <typename Step>
void timed(Side& side, int n, Step step) {
  const double c0 = thread_cpu_seconds();
  const auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) step(i);
  side.wall += std::chrono::duration<double>(Clock::now() - t0).count();
  side.cpu += thread_cpu_seconds() - c0;
}

void plain_sleep_until(Clock::time_point t) {
  const auto ns = t.time_since_epoch().count();
  const timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

void run_case(benchmark::State& state, int index, bool loaded) {
  const Case& c = kCases[index];
  Result r;
  r.nominal = std::chrono::duration<double>(c.each * c.count * c.rounds).count();
  const long arg =
      c.kind == Blocking::Sleep ? static_cast<long>(c.each / 1s) : static_cast<long>(c.each / 1ms);

  std::unique_ptr<Load> load;
  if (loaded) {
    load = std::make_unique<Load>(c.each * c.count * c.rounds * 4 + 30s);
    r.busy_threads = load->size();
  }
  WindowBackend window;  // not opened: frames go to its buffer, nothing is shown
  Surface surface;
  for (auto _ : state) {
    for (int round = 0; round < c.rounds; ++round) {
      for (int done = 0; done < c.count; done += c.block) {
        const int n = std::min(c.block, c.count - done);
        timed(r.ours, n, [&](int i) {
          const int k = done + i;
          surface.put(k % kWidth, k / kWidth % kHeight, k);
          const BlockingCall call = blocking_call(c.kind, arg, window.now());
          window.frame(call, surface);
          window.pause_until(call.start + c.each);
        });
        timed(r.plain, n, [&](int i) {
          const int k = done + i;
          const auto start = Clock::now();
          surface.put(k % kWidth, k / kWidth % kHeight, k);
          window.frame(blocking_call(c.kind, arg, start.time_since_epoch()), surface);
          plain_sleep_until(start + c.each);
        });
      }
    }
    state.SetIterationTime(r.ours.wall);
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

void print_side(std::FILE* out, const Result* r) {
  if (!r) {
    std::fprintf(out, "  %7s %7s %6s", "-", "-", "-");
    return;
  }
  std::fprintf(out, "  %7.4f %7.4f %6.2f", r->ours.wall / r->nominal, r->plain.wall / r->nominal,
               100 * r->ours.cpu / r->ours.wall);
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

  std::fprintf(out,
               "\nPauses: measured time / nominal time (1.0000 is exact, lower is better; no pause ends "
               "early).\n"
               "ours: the show's delay and sleep; plain: the same steps with clock_nanosleep to each "
               "deadline, timed alongside.\n"
               "CPU %%: the pausing thread's share of one core during our pauses. loaded: %d busy "
               "threads, one per core.\n\n",
               busy);
  std::fprintf(out, "%-18s %9s  %7s %7s %6s  %7s %7s %6s  %s\n", "", "", "quiet", "", "", "loaded", "", "",
               "");
  std::fprintf(out, "%-18s %9s  %7s %7s %6s  %7s %7s %6s  %s\n", "case", "nominal", "ours", "plain", "CPU %",
               "ours", "plain", "CPU %", "goals");
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
    const Case& c = kCases[i];
    const Result* quiet = find(i, 0);
    const Result* loaded = find(i, 1);
    if (!quiet && !loaded) continue;
    const double nominal = std::chrono::duration<double>(c.each * c.count).count();
    std::fprintf(out, "%-18s %7.3f s", c.name, nominal);
    print_side(out, quiet);
    print_side(out, loaded);

    std::string goals;
    auto verdict = [&goals](const char* what, bool met) {
      goals += std::string(goals.empty() ? "" : ", ") + what + (met ? " met" : " MISSED");
    };
    if (quiet && c.goal > 0) {
      const double ratio = quiet->ours.wall / quiet->nominal;
      char text[64];
      std::snprintf(text, sizeof text, "quiet <= %.3f", c.goal);
      verdict(text, ratio <= c.goal);
      if (c.each == 1ms) {
        std::snprintf(text, sizeof text, "CPU <= %.0f %%", kCpuGoalPct);
        verdict(text, 100 * quiet->ours.cpu / quiet->ours.wall <= kCpuGoalPct);
      }
    }
    if (loaded) {
      const double ratio = loaded->ours.wall / loaded->nominal;
      verdict("loaded <= plain", loaded->ours.wall <= loaded->plain.wall);
      verdict("loaded <= 1.07", ratio <= kLoadedGoal);
    }
    std::fprintf(out, "  %s\n", goals.c_str());
  }
}

}  // namespace flagshow::bench
