#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real window's cost under Xvfb at 1280 x 1024: time to the window, peak memory, threads, and
# the CPU and context switches of the program and of the X server during the dots, a still pause
# and the whole run.
#   bash bench/window_cost.sh [path/to/flagshow]   (default: build/flagshow)
set -uo pipefail
BENCH=$(cd "$(dirname "$0")" && pwd)
BIN=${1:-$BENCH/../build/flagshow}
[ -x "$BIN" ] || { echo "window_cost: no program at $BIN (run make build)"; exit 1; }
source "$BENCH/../tests/window/xvfb.bash" "$BIN"
start_xvfb 1280x1024
python3 "$BENCH/window_cost.py" "$BIN" "$XVFB_PID"
