// SPDX-License-Identifier: GPL-2.0-or-later
// The summary tables flagshow-bench prints after the run, written by the benchmark files that
// collect their figures.
#pragma once

#include <cstdio>

namespace flagshow::bench {

// The phases the window's clock played, quiet and loaded, on the screen against nominal (timing_bench.cpp).
void print_pause_table(std::FILE* out);

}  // namespace flagshow::bench
