#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window's cost on Wayland, under weston (its x11 backend drawn with pixman in a private Xvfb,
# no GPU, as the tests run it): peak memory, threads, and the CPU and context switches of the
# program and of the compositor during the dots, a still pause and the whole run, in the cases
# named:
#   native      the native Wayland window (no DISPLAY), at 2x in an output of 1600 x 1200
#   xwayland    the X11 window through Xwayland (DISPLAY and WAYLAND_DISPLAY both set, as in a
#               GNOME session, and SDL_VIDEODRIVER=x11 to ask for it), the same size;
#               Xwayland's CPU over the whole run after it
#   WxH         the native window fullscreen on an output of that size (between whole multiples
#               unless it is one)
#   bash bench/window_cost_wayland.sh [path/to/flagshow] [CASE...]   (default: build/flagshow,
#   native xwayland)
set -uo pipefail
BENCH=$(cd "$(dirname "$0")" && pwd)
BIN=$BENCH/../build/flagshow
if [ $# -gt 0 ] && [[ "$1" != native && "$1" != xwayland && ! "$1" =~ ^[0-9]+x[0-9]+$ ]]; then
  BIN=$1
  shift
fi
[ -x "$BIN" ] || { echo "window_cost_wayland: no program at $BIN (run make build)"; exit 1; }
CASES=("$@")
[ ${#CASES[@]} -gt 0 ] || CASES=(native xwayland)
source "$BENCH/../tests/wayland/compositor.bash" "$BIN"
cpu() { awk '{ printf "%.2f", $1 / 1e9 }' "/proc/$1/schedstat" 2>/dev/null; }
for c in "${CASES[@]}"; do
  size=1600x1200 args=() XWAYLAND=() label="at 2x in weston 1600 x 1200"
  case $c in
    native) ;;
    xwayland) XWAYLAND=(--xwayland) ;;
    *x*) size=$c args=(--fullscreen) label="fullscreen in weston ${c/x/ x }" ;;
    *) echo "window_cost_wayland: no case $c"; exit 1 ;;
  esac
  WESTON_ARGS=${XWAYLAND[*]} start_weston "$size"
  # In weston's output (for the keys), off a window.
  xdotool mousemove "$((${size%x*} - 10))" "$((${size#*x} - 10))"
  echo "== $c, $label (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  if [ "$c" != xwayland ]; then
    BIN_REAL=$BIN WINDOW_COST_WAYLAND=1 python3 "$BENCH/window_cost.py" "$WL_HERE/without_x.bash" "$COMPOSITOR_PID" \
      "${args[@]}"
  else
    HOST=$DISPLAY
    # Xwayland starts with the first X client: its display is weston's, in its log.
    xdisplay=$(grep -o 'xserver listening on display :[0-9]*' "$WORK/weston.log" | head -1 | grep -o ':[0-9]*$')
    [ -n "$xdisplay" ] || { echo "no Xwayland display in weston's log"; tail -5 "$WORK/weston.log"; continue; }
    SDL_VIDEODRIVER=x11 DISPLAY=$xdisplay python3 "$BENCH/window_cost.py" "$BIN" "$COMPOSITOR_PID"
    xw=$(pgrep -P "$COMPOSITOR_PID" -x Xwayland)
    [ -n "$xw" ] && echo "Xwayland, whole run: $(cpu "$xw") s of CPU"
    DISPLAY=$HOST
  fi
  stop_compositor
  stop_xvfb
done
