# SPDX-License-Identifier: GPL-2.0-or-later
# The program's options from the command line: --help and --version answer on stdout with status
# 0, a mistake gives two lines on stderr and status 2, and none of them opens a window or even
# connects to the display (the server logs every client that connects, with its pid).
source "$(dirname "$0")/xvfb.bash"

XVFB_ARGS="-audit 2" start_xvfb 800x600
hint="Try 'flagshow --help' for more information."

# args | status | stdout's first line (or -) | stderr (lines joined by |, or -)
CASES="
--help|0|Usage: flagshow [OPTION]...|-
-h|0|Usage: flagshow [OPTION]...|-
--version|0|flagshow 1.0.0|-
--fullscreen --version|0|flagshow 1.0.0|-
--bogus|2|-|flagshow: unknown option '--bogus'|$hint
--scale 0|2|-|flagshow: invalid scale '0': a whole number from 1 up|$hint
--scale|2|-|flagshow: option '--scale' needs a value|$hint
somefile|2|-|flagshow: unexpected argument 'somefile'|$hint
"
while IFS='|' read -r args want out err1 err2; do
  [ -z "$args" ] && continue
  t0=$(now)
  # shellcheck disable=SC2086  # the arguments are split on purpose
  timeout 10 "$BIN" $args >"$WORK/out" 2>"$WORK/err" &
  pid=$!
  wait $pid
  status=$?
  err="-"
  [ -n "$err1" ] && [ "$err1" != - ] && err="$err1|$err2"
  got_err=$(paste -sd'|' "$WORK/err")
  got_out=$(head -1 "$WORK/out")
  [ "$status" = "$want" ] && pass "$args: status $status" || fail "$args: status $status, expected $want"
  if [ "$out" = - ]; then
    [ -s "$WORK/out" ] && fail "$args: wrote to stdout: $(head -c 200 "$WORK/out")"
  else
    [ "$got_out" = "$out" ] || fail "$args: stdout began: $got_out"
  fi
  if [ "$err" = - ]; then
    [ -s "$WORK/err" ] && fail "$args: wrote to stderr: $(head -c 200 "$WORK/err")"
  else
    [ "$got_err" = "$err" ] && pass "$args: $err1" || fail "$args: stderr was: $got_err"
  fi
  le "$(elapsed "$t0")" "$(upper 2)" || fail "$args: took $(elapsed "$t0") s"
  sleep 0.1  # the server writes its log line as the connection comes
  grep -q "pid=$pid " "$WORK/xvfb.log" && fail "$args: connected to the display"
done <<<"$CASES"

# Output that cannot be written: a reader that has gone (a closed pipe) fails the write instead of
# ending the program by SIGPIPE, and a lost write to either stream makes the status 1.
# args | stdout to | stderr to | status | stderr's first line (or -)
CASES="
--help|pipe|file|1|flagshow: cannot write to standard output: Broken pipe
--help|full|file|1|flagshow: cannot write to standard output: No space left on device
--bogus|file|pipe|1|-
--bogus|file|full|1|-
--help|pipe|pipe|1|-
"
while IFS='|' read -r args out err want line; do
  [ -z "$args" ] && continue
  # shellcheck disable=SC2086  # the arguments are split on purpose
  status=$(python3 - "$out" "$err" "$WORK/err" "$BIN" $args <<'PY'
import os, subprocess, sys
out, err, err_file, cmd = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
r, w = os.pipe()
os.close(r)
def target(kind):
    if kind == "pipe":
        return w
    if kind == "full":
        return open("/dev/full", "wb")
    return open(err_file, "wb")
print(subprocess.run(cmd, stdout=target(out), stderr=target(err), timeout=10).returncode)
PY
  )
  [ "$status" = "$want" ] && pass "$args >$out 2>$err: status $status" ||
    fail "$args >$out 2>$err: status $status, expected $want"
  if [ "$line" != - ]; then
    got=$(head -1 "$WORK/err")
    [ "$got" = "$line" ] || fail "$args >$out 2>$err: stderr began: $got"
  fi
  rm -f "$WORK/err"
done <<<"$CASES"

# The check above sees connections: the program's own window does show up in the log.
launch show --window
window_of show >/dev/null || fail "no window for the plain run"
grep -q "pid=$PID_show " "$WORK/xvfb.log" && pass "the server logs the program's connection" ||
  fail "the server's log does not show the program: $(head -c 300 "$WORK/xvfb.log")"
finish
