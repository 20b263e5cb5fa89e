// SPDX-License-Identifier: GPL-2.0-or-later
// Runs every benchmark (or those --benchmark_filter names), then prints the summary tables: the
// time of each "ours/<op>" against its "opencv/<op>", and the pauses (timing_bench.cpp).
// Colours only on a terminal, so the output reads the same in a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/report.h"

namespace flagshow::bench {
namespace {

// Colours only on a terminal, and not when NO_COLOR is set or TERM is dumb.
bool colour_output(std::FILE* out) {
  const char* term = std::getenv("TERM");
  return isatty(fileno(out)) && !std::getenv("NO_COLOR") && !(term && std::strcmp(term, "dumb") == 0);
}

// The console output as usual, plus the fastest time per iteration of every benchmark, in seconds.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  explicit RecordingReporter(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    std::fflush(stdout);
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

void print_ratios(std::FILE* out, const std::map<std::string, double>& seconds) {
  bool header = false;
  for (const auto& [name, ours] : seconds) {
    if (name.rfind("ours/", 0) != 0) continue;
    const std::string op = name.substr(5);
    const auto theirs = seconds.find("opencv/" + op);
    if (theirs == seconds.end()) continue;
    if (!header) {
      std::fprintf(out,
                   "\nRaster: time per call, ours against OpenCV doing the same work (fastest run).\n"
                   "ratio = ours / OpenCV: lower is better; below 1.00 ours is faster.\n\n");
      std::fprintf(out, "%-36s %12s %12s %8s\n", "operation", "ours (us)", "OpenCV (us)", "ratio");
      header = true;
    }
    std::fprintf(out, "%-36s %12.2f %12.2f %8.2f\n", op.c_str(), ours * 1e6, theirs->second * 1e6,
                 ours / theirs->second);
  }
}

}  // namespace
}  // namespace flagshow::bench

int main(int argc, char** argv) {
  using namespace flagshow::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter(colour_output(stdout) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratios(stdout, reporter.seconds);
  print_pause_table(stdout);
  return 0;
}
