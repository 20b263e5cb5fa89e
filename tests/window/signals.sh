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
    fail "$label: SIG$sig: still running 3 s after it"
    return
  fi
  took=$(elapsed "$t0" "$(ended_at "$name")")
  status=$(status_of "$name")
  [ "$status" = "$(want_status "$sig")" ] && le "$took" 1 && pass "$label: SIG$sig: status $status after $took s" ||
    fail "$label: SIG$sig: status $status after $took s, expected $(want_status "$sig") within 1 s"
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

# The prompt is up about 10 s after the start; the show ends 14.3 s after the first key.
while ! le 12 "$(elapsed "$T0_ending")"; do sleep 0.1; done
keys_to "$W_ENDING" a b
t_key=$(now)
sleep 11
kill -STOP "$XVFB_PID"
if wait_end ending 9; then
  took=$(elapsed "$t_key" "$(ended_at ending)")
  [ "$(status_of ending)" = 0 ] && le 14.29 "$took" && le "$took" 18.5 &&
    pass "frozen server at the end: status 0, $took s after the first key" ||
    fail "frozen server at the end: status $(status_of ending), $took s after the first key (14.3 to 18.5)"
else
  fail "frozen server at the end: still running $(elapsed "$t_key") s after the first key"
fi
kill -CONT "$XVFB_PID"
finish
