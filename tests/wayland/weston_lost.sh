# SPDX-License-Identifier: GPL-2.0-or-later
# The compositor gone mid-show (killed during the dots, and during the key wait) ends a native
# Wayland window promptly with one line, "flagshow: lost the connection to the display", and
# status 1, as on X11. At start-up, no compositor at WAYLAND_DISPLAY, and one that is stopped
# (it accepts the connection and never answers), give the window's one failure line and status
# 255, the stopped one within the X server's bound of 5 s.
source "$(dirname "$0")/compositor.bash"

for phase in "dots:2" "key wait:$PROMPT_UP"; do
  label=${phase%%:*}
  start_weston 640x480
  wl_launch show
  sleep "${phase#*:}"
  ended show && fail "$label: ended before the compositor was killed"
  kill -KILL "$COMPOSITOR_PID"
  t0=$(now)
  wait "$COMPOSITOR_PID" 2>/dev/null
  COMPOSITOR_PID=""
  if wait_end show 6; then
    took=$(elapsed "$t0" "$(ended_at show)")
    [ "$(status_of show)" = 1 ] && [ "$(cat "$WORK/show.err")" = "flagshow: lost the connection to the display" ] &&
      le "$took" "$(upper 3)" && pass "$label: status 1 and one line, $took s after the compositor went" ||
      fail "$label: status $(status_of show) after $took s, stderr: $(head -c 300 "$WORK/show.err")"
  else
    fail "$label: still running $(upper 6) s after the compositor went"
  fi
  stop_xvfb
  rm -f "$WORK"/show.*
done

failure="Graphics error: graphics not initialized (use 'initgraph')"
start_weston 640x480
kill -STOP "$COMPOSITOR_PID"
for run in "no compositor|flagshow-none|no Wayland compositor at flagshow-none*|2" \
  "stopped compositor|flagshow-test|the display flagshow-test did not answer within 5 seconds|8"; do
  IFS='|' read -r label socket reason limit <<<"$run"
  t0=$(now)
  env -u DISPLAY WAYLAND_DISPLAY="$socket" timeout "$(upper 15)" "$BIN" >"$WORK/out" 2>"$WORK/err"
  status=$?
  took=$(elapsed "$t0")
  first=$(head -1 "$WORK/err")
  # shellcheck disable=SC2053  # the reason is a pattern
  [ "$status" = 255 ] && [[ $first == "flagshow: cannot open a window: "$reason ]] &&
    [ "$(sed -n 2p "$WORK/err")" = "$failure" ] && le "$took" "$(upper "$limit")" &&
    pass "$label: status 255 after $took s: $first" ||
    fail "$label: status $status after $took s: $(head -c 300 "$WORK/err")"
done
kill -CONT "$COMPOSITOR_PID"
finish
