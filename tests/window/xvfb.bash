# SPDX-License-Identifier: GPL-2.0-or-later
# Helpers for the window tests: a private Xvfb, the program started under it, screenshots.
# Sourced by the *.sh scripts here; each script is run as `bash script.sh path/to/flagshow`.

set -uo pipefail

BIN=${1:?usage: bash $0 path/to/flagshow}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
XVFB_PID=""
WM_PID=""
STARTED=()   # pids of the programs this script started
LAUNCHERS=() # the subshells that wait for them and write down how they ended
# A ThreadSanitizer build otherwise waits a second at exit, which the timing checks would see.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS }atexit_sleep_ms=0"

cleanup() {
  local p
  for p in "${STARTED[@]}"; do kill -KILL "$p" 2>/dev/null; done
  for p in "${LAUNCHERS[@]}"; do wait "$p" 2>/dev/null; done  # they write in $WORK
  [ -n "${WM_PID:-}" ] && wait "$WM_PID" 2>/dev/null  # it writes in $WORK
  # A test may have left the server stopped, which would never see the TERM.
  [ -n "$XVFB_PID" ] && kill -CONT "$XVFB_PID" 2>/dev/null && kill "$XVFB_PID" 2>/dev/null &&
    wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# pass, fail, skip and finish
source "$HERE/../lib.bash"

# How much longer than the plain build this build may take: upper bounds and waits are
# multiplied by it (a ThreadSanitizer build runs the show a few times slower, and its tree sets
# FLAGSHOW_TEST_SLACK); lower bounds stay the show's own times.
SLACK=${FLAGSHOW_TEST_SLACK:-1}

now() { date +%s.%N; }
# $1 seconds as an upper bound in this build: $1 times SLACK.
upper() { awk -v s="$1" -v k="$SLACK" 'BEGIN { printf "%.2f", s * k }'; }
# Seconds from $1 to $2 (or now).
elapsed() { awk -v a="$1" -v b="${2:-$(now)}" 'BEGIN { printf "%.2f", b - a }'; }
# True when $1 <= $2 (numbers).
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

# Starts a private Xvfb at the given screen size, with any further server options in XVFB_ARGS,
# and points DISPLAY at it. The server picks a free display number itself (-displayfd) and writes
# it once it accepts connections, so tests running side by side never race for a display.
start_xvfb() {
  local size=${1:-1280x1024} n="" i
  : >"$WORK/xvfb.display"
  # shellcheck disable=SC2086  # XVFB_ARGS holds several options
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp ${XVFB_ARGS:-} \
    3>"$WORK/xvfb.display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for i in $(seq 400); do
    # The number comes as one line; `read` fails until its newline is there.
    read -r n <"$WORK/xvfb.display" && [ -n "$n" ] && break
    n=""
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$n" ]; then
    fail "could not start Xvfb: $(head -c 300 "$WORK/xvfb.log")"
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
    finish
  fi
  export DISPLAY=":$n"
  unset WAYLAND_DISPLAY
}

# Starts a window manager (openbox, in its default setup) on the server and waits until it runs:
# without one, Xvfb ignores fullscreen requests and windows have no frame. On a very busy machine
# openbox has been seen to give up on a server that had just started; it is then started again.
start_wm() {
  command -v openbox >/dev/null || die "openbox is not installed"
  mkdir -p "$WORK/wm-home"
  local t0 limit tries=0
  t0=$(now) limit=$(upper 10)
  until le "$limit" "$(elapsed "$t0")"; do
    if [ -z "${WM_PID:-}" ] || ! kill -0 "$WM_PID" 2>/dev/null; then
      [ $tries = 3 ] && break
      [ $tries -gt 0 ] && echo "note: openbox ended at once ($(head -c 200 "$WORK/wm.log")); starting it again"
      tries=$((tries + 1))
      HOME="$WORK/wm-home" XDG_CONFIG_HOME="$WORK/wm-home" openbox --sm-disable >"$WORK/wm.log" 2>&1 &
      WM_PID=$!
      STARTED+=("$WM_PID")
    fi
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  fail "the window manager did not start on $DISPLAY: $(head -c 300 "$WORK/wm.log")"
  kill -0 "$XVFB_PID" 2>/dev/null || echo "The server has ended: $(head -c 600 "$WORK/xvfb.log")"
  finish
}

# Stops the server (and its window manager) so that the next start_xvfb starts afresh.
stop_xvfb() {
  if [ -n "${WM_PID:-}" ]; then kill -KILL "$WM_PID" 2>/dev/null; wait "$WM_PID" 2>/dev/null; fi
  WM_PID=""
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
  XVFB_PID=""
}

# Starts the program as instance $1 with SIGINT, SIGTERM and SIGHUP at their defaults (a
# script's background jobs would otherwise ignore SIGINT), or with the env(1) signal option that
# may follow (e.g. --ignore-signal=INT); the program's own options come after that. Sets
# PID_<name>; when it ends, its status and the time are in $WORK/<name>.done and its stderr in
# $WORK/<name>.err.
launch() {
  local name=$1 signals=--default-signal=INT,TERM,HUP
  shift
  case ${1:-} in --default-signal=* | --ignore-signal=* | --block-signal=*) signals=$1; shift ;; esac
  (
    env "$signals" "$BIN" "$@" 2>"$WORK/$name.err" >"$WORK/$name.out" &
    echo $! >"$WORK/$name.pid"
    wait $! 2>/dev/null  # no "Hangup" or "Killed" notice for a signalled end
    echo "$? $(now)" >"$WORK/$name.done"
  ) &
  LAUNCHERS+=("$!")
  local i
  for i in $(seq 100); do [ -s "$WORK/$name.pid" ] && break; sleep 0.02; done
  local pid
  pid=$(cat "$WORK/$name.pid")
  STARTED+=("$pid")
  printf -v "PID_$name" '%s' "$pid"
  printf -v "T0_$name" '%s' "$(now)"
}

pid_of() { cat "$WORK/$1.pid"; }
ended() { [ -s "$WORK/$1.done" ]; }
status_of() { cut -d' ' -f1 "$WORK/$1.done"; }
ended_at() { cut -d' ' -f2 "$WORK/$1.done"; }

# Waits up to $2 seconds (times SLACK) for instance $1 to end; false if it did not.
wait_end() {
  local name=$1 limit t0
  limit=$(upper "$2")
  t0=$(now)
  while ! ended "$name"; do
    le "$limit" "$(elapsed "$t0")" && return 1
    sleep 0.02
  done
}

# The window of instance $1 (waits up to 10 s, times SLACK, for it to appear).
window_of() {
  local pid w t0 limit
  pid=$(pid_of "$1")
  t0=$(now) limit=$(upper 10)
  while :; do
    w=$(xdotool search --all --onlyvisible --pid "$pid" --name '^flagshow$' 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    le "$limit" "$(elapsed "$t0")" && return 1
    sleep 0.05
  done
}

# The inner position and size of window $1, as "X Y W H".
inner() { xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
  /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'; }
# Waits up to 2 s (times SLACK) for window $1 to be at "X Y W H" $2.
wait_at() {
  local t0 limit
  t0=$(now) limit=$(upper 2)
  until [ "$(inner "$1")" = "$2" ]; do
    le "$limit" "$(elapsed "$t0")" && return 1
    sleep 0.05
  done
}
# The same, said as $3.
check_at() {
  wait_at "$1" "$2" && pass "$3: the window at $2" || fail "$3: the window at $(inner "$1"), expected $2"
}

# Types keys (xdotool key names) into window $1.
keys_to() {
  local w=$1
  shift
  xdotool windowfocus --sync "$w" && xdotool key --delay 20 "$@"
}

# Asks window $1 to close, as a window manager's close button does (WM_DELETE_WINDOW).
close_window() { python3 "$HERE/x11_client.py" close "$1"; }

# Destroys window $1 from another client, as `xdotool windowclose` does.
destroy_window() { xdotool windowclose "$1"; }

# Starts a display that accepts connections and never answers; sets SILENT_DISPLAY to its name.
start_silent_display() {
  python3 "$HERE/silent_display.py" "$WORK/silent.name" &
  STARTED+=("$!")
  local i
  for i in $(seq 100); do [ -s "$WORK/silent.name" ] && break; sleep 0.05; done
  SILENT_DISPLAY=$(cat "$WORK/silent.name" 2>/dev/null)
  [ -n "$SILENT_DISPLAY" ] || die "could not start the silent display"
}

# Opens file descriptor 7 on a pipe whose reading end is already closed.
closed_pipe_on_fd7() {
  exec 7> >(:)
  sleep 0.2
}

# Presses and releases the key `$2` $3 times at once into window $1.
flood_keys() { xdotool windowfocus --sync "$1" && python3 "$HERE/x11_client.py" flood "$2" "$3"; }

# Screenshot of window $1 into file $2. import can hang for good when the window goes away while
# it reads it, so it gets 10 s (times SLACK).
shot() { timeout -s KILL "$(upper 10)" import -window "$1" "$2"; }

# Number of pixels of colour $3 (e.g. "rgb(248,89,0)") in file $1 within geometry $2 (WxH+X+Y).
count_colour() {
  convert "$1" +repage -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

# The colour of pixel ($2, $3) in file $1, as "R,G,B".
pixel() {
  convert "$1" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info: 2>/dev/null
}

# The cards the show holds still for a second or more, from the title to the third flag.
STILLS="title flag-01-india caption-01-india flag-02-italy caption-02-italy flag-03-kango caption-03-kango"
# Writes every card of the show, as flagshow-cards (beside the program) draws them, into $WORK/cards.
make_cards() {
  local cards
  cards=$(dirname "$BIN")/flagshow-cards
  mkdir -p "$WORK/cards" && "$cards" "$WORK/cards" >/dev/null 2>&1 || { fail "no cards from $cards"; return 1; }
}
# Takes screenshots with the command "$2 FILE" until one equals $WORK/CARD-$3.png for a CARD among
# $4 (up to $5 s, times SLACK); says which card in the variable named $1, the last shot in $WORK/$1.png.
wait_card() {
  local var=$1 take=$2 suffix=$3 cards=$4 limit t0 c
  t0=$(now) limit=$(upper "$5")
  printf -v "$var" '%s' ""
  until le "$limit" "$(elapsed "$t0")"; do
    $take "$WORK/$var.png" || { sleep 0.2; continue; }
    for c in $cards; do
      if [ "$(compare -metric AE "$WORK/$var.png" "$WORK/$c-$suffix.png" null: 2>&1)" = 0 ]; then
        printf -v "$var" '%s' "$c"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# Takes screenshots of window $1 into $2 until two in a row agree (the picture is still, as at
# the prompt once the dots are over), for at most $3 seconds (times the slack).
wait_still() {
  local w=$1 file=$2 t0 sum prev=""
  t0=$(now)
  until le "$(upper "$3")" "$(elapsed "$t0")"; do
    shot "$w" "$file"
    sum=$(md5sum <"$file")
    [ "$sum" = "$prev" ] && return 0
    prev=$sum
    sleep 0.3
  done
  return 1
}

# Seconds after its start by which an instance's dots are surely over and its key prompt is up,
# on a busy machine (the dots take 10 s at best).
PROMPT_UP=$(upper 15)

# Peak resident memory of a running process, in kB.
peak_rss_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

for tool in Xvfb xdotool import convert python3; do
  command -v "$tool" >/dev/null || die "$tool is not installed"
done
