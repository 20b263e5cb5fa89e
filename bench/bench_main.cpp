// Runs every benchmark, then prints the ratio of each "ours/<op>" to its "opencv/<op>" (time per
// iteration; below 1.0 means ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The console output as usual, plus the fastest time per iteration of every benchmark, in seconds.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0 || r.error_occurred) continue;
      const double s = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      const std::string name = r.benchmark_name();
      auto [it, fresh] = seconds.emplace(name, s);
      if (!fresh && s < it->second) it->second = s;
    }
  }
  std::map<std::string, double> seconds;
};

void print_ratios(const std::map<std::string, double>& seconds) {
  bool header = false;
  for (const auto& [name, ours] : seconds) {
    if (name.rfind("ours/", 0) != 0) continue;
    const std::string op = name.substr(5);
    const auto theirs = seconds.find("opencv/" + op);
    if (theirs == seconds.end()) continue;
    if (!header) {
      std::printf("\n%-36s %12s %12s %8s\n", "operation", "ours (us)", "opencv (us)", "ratio");
      header = true;
    }
    std::printf("%-36s %12.2f %12.2f %8.2f\n", op.c_str(), ours * 1e6, theirs->second * 1e6,
                ours / theirs->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratios(reporter.seconds);
  return 0;
}
