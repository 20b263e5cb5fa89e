// The summary tables flagshow-bench prints after the run, written by the benchmark files that
// collect their figures.
#pragma once

#include <cstdio>

namespace flagshow::bench {

// The pause cases that ran, quiet and loaded, ours beside the plain kernel sleep (timing_bench.cpp).
void print_pause_table(std::FILE* out);

}  // namespace flagshow::bench
