#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real window's cost under Xvfb: time to the window, peak memory, threads, and the CPU and
# context switches of the program and of the X server during the dots, a still pause and the
# whole run, for each of the cases named (each on a server of its own):
#   window      the window at 2x on a 1280 x 1024 screen (a window manager's work left out)
#   WxH         fullscreen on a bare server of that size (as a kiosk has it), the picture as
#               large as fits: between whole multiples unless the screen is one
#   WxH-whole   the same with --integer-scale: the largest whole multiple, black around
#   bash bench/window_cost.sh [path/to/flagshow] [CASE...]   (default: build/flagshow, and
#   window 1920x1080 1920x1080-whole 3840x2160 3840x2160-whole)
set -uo pipefail
BENCH=$(cd "$(dirname "$0")" && pwd)
BIN=$BENCH/../build/flagshow
if [ $# -gt 0 ] && [[ "$1" != window && ! "$1" =~ ^[0-9]+x[0-9]+(-whole)?$ ]]; then
  BIN=$1
  shift
fi
[ -x "$BIN" ] || { echo "window_cost: no program at $BIN (run make build)"; exit 1; }
CASES=("$@")
[ ${#CASES[@]} -gt 0 ] || CASES=(window 1920x1080 1920x1080-whole 3840x2160 3840x2160-whole)
source "$BENCH/../tests/window/xvfb.bash" "$BIN"
for c in "${CASES[@]}"; do
  case $c in
    window) start_xvfb 1280x1024; args=() label="window at 2x, 1280 x 1024 screen" ;;
    *-whole) start_xvfb "${c%-whole}"; args=(--fullscreen --integer-scale) label="fullscreen ${c%-whole}, --integer-scale" ;;
    *x*) start_xvfb "$c"; args=(--fullscreen) label="fullscreen $c" ;;
    *) echo "window_cost: no case $c"; exit 1 ;;
  esac
  echo "== $label (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  python3 "$BENCH/window_cost.py" "$BIN" "$XVFB_PID" "${args[@]}"
  stop_xvfb
done
