# SPDX-License-Identifier: GPL-2.0-or-later
# Helpers for the Wayland tests: a compositor of their own (weston, its x11 backend drawn with
# pixman in a window of a private Xvfb, or cage on the same), the program started on it with no
# X server in its environment, and screenshots of the compositor's output, where the pointer is
# part of the picture. Sourced by the *.sh scripts here, run as `bash script.sh path/to/flagshow`.

source "$(dirname "${BASH_SOURCE[0]}")/../window/xvfb.bash"
WL_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
COMPOSITOR_PID=""
export TSAN_OPTIONS="$TSAN_OPTIONS suppressions=$WL_HERE/tsan.supp"
OUTPUT_GEOMETRY=""  # the compositor's output window on the Xvfb, WxH+0+0

stop_compositor() {
  [ -n "$COMPOSITOR_PID" ] && kill "$COMPOSITOR_PID" 2>/dev/null && wait "$COMPOSITOR_PID" 2>/dev/null
  COMPOSITOR_PID=""
}
# The programs first, so that none sees its compositor go.
trap 'for p in "${STARTED[@]}"; do kill -KILL "$p" 2>/dev/null; done; stop_compositor; cleanup' EXIT

# A runtime folder of the compositor's own (mode 0700, as the protocol wants) in $WORK.
runtime_dir() {
  export XDG_RUNTIME_DIR="$WORK/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

# Waits up to 10 s (times SLACK) for the compositor's socket $1 and its output window; false if
# either did not come.
wait_compositor() {
  local t0 limit
  t0=$(now) limit=$(upper 10)
  until [ -S "$XDG_RUNTIME_DIR/$1" ] && xwininfo -root -children 2>/dev/null | grep -q '[0-9]x[0-9]*+0+0 '; do
    kill -0 "$COMPOSITOR_PID" 2>/dev/null || return 1
    le "$limit" "$(elapsed "$t0")" && return 1
    sleep 0.05
  done
  export WAYLAND_DISPLAY=$1
}

# Starts weston on a private Xvfb, with an output of $1 (WxH, in logical pixels) at scale $2
# (default 1), nothing on it but a plain background: no panel, no animation, no locking, no
# blanking (--idle-time=0, unless $3 says how many seconds), and any further options of weston's
# in WESTON_ARGS. Its log is $WORK/weston.log.
start_weston() {
  local size=$1 scale=${2:-1} idle=${3:-0} w h
  command -v weston >/dev/null || die "weston is not installed"
  w=${size%x*} h=${size#*x}
  start_xvfb "$((w * scale + 64))x$((h * scale + 64))"
  OUTPUT_GEOMETRY="$((w * scale))x$((h * scale))+0+0"
  runtime_dir
  cat >"$WORK/weston.ini" <<INI
[core]
idle-time=$idle
[shell]
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
background-color=0xff204060
[output]
name=screen0
scale=$scale
INI
  # weston's x11 backend has been seen to give up at start-up on a busy machine ("failed to
  # create compositor backend", nothing said before it): the compositor is the test's bench, not
  # what it tests, so a second start is allowed, and said.
  local try
  for try in 1 2; do
    # A socket left by a compositor killed before would pass for this one's.
    rm -f "$XDG_RUNTIME_DIR/flagshow-test" "$XDG_RUNTIME_DIR/flagshow-test.lock"
    # shellcheck disable=SC2086  # WESTON_ARGS holds several options
    weston --backend=x11-backend.so --use-pixman --idle-time="$idle" --socket=flagshow-test \
      --config="$WORK/weston.ini" --width="$w" --height="$h" --output-count=1 ${WESTON_ARGS:-} >"$WORK/weston.log" 2>&1 &
    COMPOSITOR_PID=$!
    wait_compositor flagshow-test && return 0
    kill -KILL "$COMPOSITOR_PID" 2>/dev/null; wait "$COMPOSITOR_PID" 2>/dev/null
    COMPOSITOR_PID=""
    [ "$try" = 1 ] && echo "note: weston did not start, started again: $(tail -c 200 "$WORK/weston.log" | tr '\n' ' ')"
  done
  die "weston did not start: $(tail -c 400 "$WORK/weston.log")"
}

# Starts cage on a private Xvfb (its x11 backend, an output of $1 pixels, pixman) running the
# program as instance $2 with the options that follow, as an unprivileged user where the test
# runs as root (cage runs no client as root). cage's log is $WORK/cage.log; the program's status
# and stderr are in $WORK/$2.done and $WORK/$2.err, as launch() leaves them.
start_cage() {
  local size=$1 name=$2
  shift 2
  command -v cage >/dev/null || die "cage is not installed"
  start_xvfb "$size"
  OUTPUT_GEOMETRY="$size+0+0"
  runtime_dir
  local run=() user bin=$BIN script="$WL_HERE/without_x.bash" tsan=$TSAN_OPTIONS
  local out="$WORK/kiosk"
  if [ "$(id -u)" = 0 ]; then
    user=$(kiosk_user) || skip "no unprivileged user to run cage as"
    chown "$user" "$XDG_RUNTIME_DIR"
    mkdir -p "$out" && chown "$user" "$out"
    chmod 711 "$WORK"
    # The build may lie below a folder the user cannot enter (a clone in root's home or in a
    # mktemp -d folder): the user runs copies in the test's folder.
    cp "$BIN" "$out/flagshow" && cp "$script" "$WL_HERE/tsan.supp" "$out/" || die "could not copy the program for $user"
    bin="$out/flagshow" script="$out/without_x.bash" tsan=${TSAN_OPTIONS//"$WL_HERE/tsan.supp"/"$out/tsan.supp"}
    run=(runuser -u "$user" --)
  else
    mkdir -p "$out"
  fi
  # shellcheck disable=SC2016  # expanded by the shell cage runs
  "${run[@]}" env TSAN_OPTIONS="$tsan" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" DISPLAY="$DISPLAY" WLR_BACKENDS=x11 WLR_RENDERER=pixman \
    WLR_X11_OUTPUTS=1 HOME="$out" BIN_REAL="$bin" STDERR_TO="$out/$name.err" DONE_TO="$out/$name.done" \
    cage -- bash "$script" "$@" >"$WORK/cage.log" 2>&1 &
  COMPOSITOR_PID=$!
  STARTED+=("$COMPOSITOR_PID")
  # The program's records where launch() keeps them.
  ln -sf "$out/$name.err" "$WORK/$name.err"
  ln -sf "$out/$name.done" "$WORK/$name.done"
  # cage's output window opens at 1024 x 768; its output follows the window's size.
  local t0 w=""
  t0=$(now)
  until [ -n "$w" ] || le "$(upper 10)" "$(elapsed "$t0")"; do
    w=$(xwininfo -root -children 2>/dev/null | awk '/\+0\+0 / { print $1; exit }')
    [ -z "$w" ] && sleep 0.05
  done
  [ -n "$w" ] || die "cage did not start: $(tail -c 400 "$WORK/cage.log")"
  xdotool windowsize "$w" "${size%x*}" "${size#*x}"
}

# An unprivileged user for cage's client: flagshow-test, made here the first time.
kiosk_user() {
  id -u flagshow-test >/dev/null 2>&1 ||
    useradd --system --no-create-home --shell /usr/sbin/nologin flagshow-test >/dev/null 2>&1 || return 1
  echo flagshow-test
}

# Starts the program on the compositor, as launch() does, with no X server in its environment.
wl_launch() {
  BIN_REAL=$BIN BIN=$WL_HERE/without_x.bash launch "$@"
}

# The compositor's output, pointer included, into file $1.
output_shot() {
  timeout -s KILL "$(upper 10)" import -window root -crop "$OUTPUT_GEOMETRY" +repage "$1"
}

# Takes shots of the output into $1 until two in a row agree, for at most $2 seconds (times
# SLACK); false if the picture never stood still. (xvfb.bash's wait_still, shooting the output.)
wait_output_still() {
  shot() { output_shot "$2"; }
  wait_still output "$1" "$2"
}

# The pixels in which file $1 differs from file $2 (both the output's size).
differ() { compare -metric AE "$1" "$2" null: 2>&1; }

# The dedication card at the prompt, as the card tool draws it, scaled $1 times, into $WORK/dedication$1x.png.
dedication_card() {
  make_cards || return 1
  convert "$WORK/cards/dedication.png" -sample "$(($1 * 100))%" "$WORK/dedication$1x.png"
}

# Types keys (xdotool key names) into the compositor, through its output window.
keys_to_compositor() {
  local w
  w=$(xdotool search --onlyvisible --name . 2>/dev/null | head -1)
  [ -n "$w" ] && xdotool windowfocus --sync "$w" 2>/dev/null
  xdotool key --delay 40 "$@"
}
