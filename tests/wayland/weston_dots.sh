# SPDX-License-Identifier: GPL-2.0-or-later
# The dedication dots' length on the screen, in weston's output (fullscreen, 1280 x 960): from
# the put of their first picture into the output to that of the prompt, as the X server it draws
# into stamps them, within one refresh of their 10.001 s: the first picture comes at the refresh
# it was handed over for, and the show's refreshes are the compositor's own. A machine busy
# enough to wake the show late at the prompt's refresh shows the prompt a refresh later: a run
# out by more than a refresh is tried once more, and the test fails when both are.
source "$(dirname "$0")/compositor.bash"

start_weston 1280x960
output=$(xwininfo -root -children | awk '/\+0\+0 / { print $1; exit }')
for run in 1 2; do
  python3 "$WL_HERE/dots_on_screen.py" "$output" "$(upper 16)" >"$WORK/dots" &
  watcher=$!
  sleep 0.5
  wl_launch show --fullscreen
  wait "$watcher"
  read -r length period puts <"$WORK/dots"
  [ -s "$WORK/show.err" ] && fail "stderr: $(head -c 300 "$WORK/show.err")"
  kill -KILL "$PID_show" 2>/dev/null
  for p in "${LAUNCHERS[@]}"; do wait "$p" 2>/dev/null; done
  rm -f "$WORK"/show.*
  if [ -z "${puts:-}" ]; then
    fail "the dots were not seen: $(head -c 300 "$WORK/dots")"
    break
  fi
  off=$(awk -v l="$length" 'BEGIN { printf "%+.1f", (l - 10.001) * 1000 }')
  if awk -v l="$length" -v p="$period" 'BEGIN { exit !(l - 10.001 <= p + 0.001 && 10.001 - l <= p + 0.001) }'; then
    pass "the dots lasted $length s on the screen ($off ms; a refresh every $period s, $puts puts)"
    break
  fi
  msg="the dots lasted $length s on the screen ($off ms), more than a refresh ($period s) from 10.001 s"
  [ $run = 2 ] && fail "$msg, twice (load average $(cut -d' ' -f1 /proc/loadavg))" ||
    echo "note: $msg (load average $(cut -d' ' -f1 /proc/loadavg)); once more"
done
finish
