# Helpers for the window tests: a private Xvfb, the program started under it, screenshots.
# Sourced by the *.sh scripts here; each script is run as `bash script.sh path/to/flagshow`.

set -uo pipefail

BIN=${1:?usage: bash $0 path/to/flagshow}
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d)
XVFB_PID=""
STARTED=()  # pids of the programs this script started
FAILED=0
# A ThreadSanitizer build otherwise waits a second at exit, which the timing checks would see.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS }atexit_sleep_ms=0"

cleanup() {
  local p
  for p in "${STARTED[@]}"; do kill -KILL "$p" 2>/dev/null; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; FAILED=1; }
pass() { echo "ok: $*"; }
finish() {
  [ "$FAILED" = 0 ] && echo "PASS" || echo "FAILED"
  exit "$FAILED"
}

now() { date +%s.%N; }
# Seconds from $1 to $2 (or now).
elapsed() { awk -v a="$1" -v b="${2:-$(now)}" 'BEGIN { printf "%.2f", b - a }'; }
# True when $1 <= $2 (numbers).
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

# Starts Xvfb at the given screen size on the first free display number from 90 on. A lock file
# whose server is gone (killed, so it could not remove it) does not make a number busy: Xvfb
# takes such a number over itself.
start_xvfb() {
  local size=${1:-1280x1024} n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] && kill -0 "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" 2>/dev/null && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 50); do
      if DISPLAY=":$n" xdotool getdisplaygeometry >/dev/null 2>&1; then
        export DISPLAY=":$n"
        unset WAYLAND_DISPLAY
        return 0
      fi
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
  done
  echo "FAIL: could not start Xvfb"
  exit 1
}

# Starts the program as instance $1 with SIGINT and SIGTERM at their defaults (a script's
# background jobs would otherwise ignore SIGINT). Sets PID_<name>; when it ends, its status and
# the time are in $WORK/<name>.done and its stderr in $WORK/<name>.err.
launch() {
  local name=$1
  (
    env --default-signal=INT,TERM "$BIN" 2>"$WORK/$name.err" >"$WORK/$name.out" &
    echo $! >"$WORK/$name.pid"
    wait $!
    echo "$? $(now)" >"$WORK/$name.done"
  ) &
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

# Waits up to $2 seconds for instance $1 to end; false if it did not.
wait_end() {
  local name=$1 limit=$2 t0
  t0=$(now)
  while ! ended "$name"; do
    le "$limit" "$(elapsed "$t0")" && return 1
    sleep 0.02
  done
}

# The window of instance $1 (waits for it to appear).
window_of() {
  local pid w i
  pid=$(pid_of "$1")
  for i in $(seq 100); do
    w=$(xdotool search --all --onlyvisible --pid "$pid" --name '^flagshow$' 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.05
  done
  return 1
}

# Types keys (xdotool key names) into window $1.
keys_to() {
  local w=$1
  shift
  xdotool windowfocus --sync "$w" && xdotool key --delay 20 "$@"
}

# Asks window $1 to close, as a window manager's close button does (WM_DELETE_WINDOW).
close_window() { python3 "$HERE/x11_client.py" close "$1"; }

# Presses and releases the key `$2` $3 times at once into window $1.
flood_keys() { xdotool windowfocus --sync "$1" && python3 "$HERE/x11_client.py" flood "$2" "$3"; }

# Screenshot of window $1 into file $2.
shot() { import -window "$1" "$2"; }

# Number of pixels of colour $3 (e.g. "rgb(248,89,0)") in file $1 within geometry $2 (WxH+X+Y).
count_colour() {
  convert "$1" +repage -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" \
    -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

# The colour of pixel ($2, $3) in file $1, as "R,G,B".
pixel() {
  convert "$1" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info: 2>/dev/null
}

# Peak resident memory of a running process, in kB.
peak_rss_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

for tool in Xvfb xdotool import convert python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
