# SPDX-License-Identifier: GPL-2.0-or-later
# SIGINT, SIGTERM and SIGHUP end the program within a second, with the signal, whatever the
# display is doing: during a start-up stuck on a display that never answers, and with the X
# server frozen (stopped) during the dots. A signal ignored when the program started stays
# ignored: SIGINT then does nothing, and SIGTERM still ends it. And the show's own end does not
# wait for a frozen server: stopped during the closing card, the program still ends with 0.
source "$(dirname "$0")/xvfb.bash"

want_status() { case $1 in INT) echo 130 ;; TERM) echo 143 ;; HUP) echo 129 ;; esac; }

# Sends signal $2 to instance $1 and checks that it ends with it within a second.
signal_ends() {
  local name=$1 sig=$2 label=$3 t0 took status
  t0=$(now)
  kill -"$sig" "$(pid_of "$name")"
  if ! wait_end "$name" 3; then
    fail "$label: SIG$sig: still running $(upper 3) s after it"
    return
  fi
  took=$(elapsed "$t0" "$(ended_at "$name")")
  status=$(status_of "$name")
  [ "$status" = "$(want_status "$sig")" ] && le "$took" "$(upper 1)" &&
    pass "$label: SIG$sig: status $status after $took s" ||
    fail "$label: SIG$sig: status $status after $took s, expected $(want_status "$sig") within $(upper 1) s"
}

# A start-up stuck on a silent display.
start_silent_display
for sig in INT TERM HUP; do
  DISPLAY=$SILENT_DISPLAY launch "silent_$sig"
done
sleep 1
for sig in INT TERM HUP; do signal_ends "silent_$sig" "$sig" "silent display"; done

# A frozen server during the dots, and an inherited ignored SIGINT (on the live server).
start_xvfb 800x600
for sig in INT TERM HUP; do launch "frozen_$sig"; done
launch ignored --ignore-signal=INT
launch ending
for name in frozen_INT frozen_TERM frozen_HUP ignored; do window_of "$name" >/dev/null || fail "$name: no window"; done
W_ENDING=$(window_of ending) || fail "ending: no window"
sleep 1.5
kill -STOP "$XVFB_PID"
sleep 0.5
for sig in INT TERM HUP; do signal_ends "frozen_$sig" "$sig" "frozen server"; done
kill -CONT "$XVFB_PID"

kill -INT "$(pid_of ignored)"
sleep 1.5
ended ignored && fail "ignored SIGINT: ended with status $(status_of ignored)" ||
  pass "ignored SIGINT: still running 1.5 s after it"
signal_ends ignored TERM "ignored SIGINT"

# Keys about when the prompt is up (10 s after the start; on a slow build a key that comes during
# the dots waits for it), then the server is stopped as soon as the closing card shows (its blue
# background, before the fade).
while ! le 12 "$(elapsed "$T0_ending")"; do sleep 0.1; done
keys_to "$W_ENDING" a b
closing=""
for i in $(seq 200); do
  shot "$W_ENDING" "$WORK/ending.png" 2>/dev/null
  IFS=, read -r r g b <<<"$(pixel "$WORK/ending.png" 20 20)"
  [ "${b:-0}" -gt 100 ] && [ "${r:-255}" -lt 100 ] && { closing=1; break; }
  ended ending && break
  sleep 0.2
done
[ -n "$closing" ] || fail "frozen server at the end: the closing card never showed"
kill -STOP "$XVFB_PID"
t_stop=$(now)
# The fade and the last pause take 8.4 s, the end then waits at most 2 s for the display.
if wait_end ending 30; then
  [ "$(status_of ending)" = 0 ] &&
    pass "frozen server at the end: status 0, $(elapsed "$t_stop" "$(ended_at ending)") s after the stop" ||
    fail "frozen server at the end: status $(status_of ending)"
else
  fail "frozen server at the end: still running $(upper 30) s after the stop"
fi
kill -CONT "$XVFB_PID"
finish
