# SPDX-License-Identifier: GPL-2.0-or-later
# The X server going away mid-show (here during the dedication dots, and during the key wait)
# ends the program promptly with a one-line message and a failure status; with stderr a closed
# pipe the message is lost but the status is still 1, not a death by SIGPIPE.
source "$(dirname "$0")/xvfb.bash"

closed_pipe_on_fd7
for phase in "dots:2" "key wait:$PROMPT_UP" "dots, stderr a closed pipe:2"; do
  label=${phase%%:*}
  start_xvfb 800x600
  if [[ $label == *pipe ]]; then
    BIN_REAL=$BIN BIN=$HERE/stderr_to_fd7.bash launch show
  else
    launch show
  fi
  window_of show >/dev/null || fail "$label: no window"
  sleep "${phase#*:}"
  ended show && fail "$label: ended before the server was stopped"
  kill -KILL "$XVFB_PID"
  t0=$(now)
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
  if wait_end show 6; then
    took=$(elapsed "$t0" "$(ended_at show)")
    status=$(status_of show)
    lines=$(wc -l <"$WORK/show.err")
    [ "$status" = 1 ] && pass "$label: status $status" || fail "$label: status $status, expected 1"
    if [[ $label != *pipe ]]; then
      [ "$lines" = 1 ] && pass "$label: one line: $(cat "$WORK/show.err")" ||
        fail "$label: stderr had $lines lines: $(head -c 400 "$WORK/show.err")"
    fi
    le "$took" "$(upper 3)" && pass "$label: ended in $took s" || fail "$label: took $took s"
  else
    fail "$label: still running $(upper 6) s after the display went away"
  fi
  rm -f "$WORK"/show.*
done
finish
