# The X server going away mid-show (here during the dedication dots, and during the key wait)
# ends the program promptly with a one-line message and a failure status.
source "$(dirname "$0")/xvfb.bash"

for phase in "dots:2" "key wait:11.5"; do
  label=${phase%%:*}
  start_xvfb 800x600
  launch show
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
    [ "$status" != 0 ] && [ "$status" -lt 128 ] && pass "$label: status $status" ||
      fail "$label: status $status, expected a plain failure"
    [ "$lines" = 1 ] && pass "$label: one line: $(cat "$WORK/show.err")" ||
      fail "$label: stderr had $lines lines: $(head -c 400 "$WORK/show.err")"
    le "$took" 3 && pass "$label: ended in $took s" || fail "$label: took $took s"
  else
    fail "$label: still running 6 s after the display went away"
  fi
  rm -f "$WORK"/show.*
done
finish
