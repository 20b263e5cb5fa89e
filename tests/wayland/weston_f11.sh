# SPDX-License-Identifier: GPL-2.0-or-later
# Fullscreen switched by the keys in a native Wayland window under weston (an output of
# 1280 x 960): the window opens at 640 x 480, the picture in it pixel for pixel; F11 covers the
# output with the picture at 2 x 2 where --fullscreen puts it, libdecor's frame gone; F11 again
# gives back the window at 1 x 1, and Alt+Enter the fullscreen picture once more. The window's
# app id is the desktop file's name, so that docks match the two.
source "$(dirname "$0")/compositor.bash"

start_weston 1280x960
dedication_card 2 || finish
convert "$WORK/cards/dedication.png" "$WORK/dedication1x.png"
wl_launch show
# In weston's output (its x11 backend takes keys only with the pointer in), off the window: the
# pointer is weston's own there. Over the fullscreen picture it is the show's, hidden while still.
xdotool mousemove 1270 950

wait_output_still "$WORK/window.png" 25 || fail "the picture never stood still"
at=$(python3 "$WL_HERE/find_picture.py" "$WORK/window.png" "$WORK/dedication1x.png") &&
  pass "window: the prompt at 1 x 1, pixel for pixel, at $at" || fail "window: the prompt at 1 x 1 is nowhere in the output"

# Each switch: the expected picture within 3 s (times SLACK).
switched() {
  local label=$1 want=$2 t0
  t0=$(now)
  until le "$(upper 3)" "$(elapsed "$t0")"; do
    output_shot "$WORK/switched.png"
    case $want in
      full) [ "$(differ "$WORK/switched.png" "$WORK/dedication2x.png")" = 0 ] && { pass "$label: fullscreen, the picture at 2 x 2"; return; } ;;
      window) python3 "$WL_HERE/find_picture.py" "$WORK/switched.png" "$WORK/dedication1x.png" >/dev/null &&
        { pass "$label: the window again, the picture at 1 x 1"; return; } ;;
    esac
    sleep 0.2
  done
  fail "$label: not $want ($(differ "$WORK/switched.png" "$WORK/dedication2x.png") pixels differ from the fullscreen picture)"
}
keys_to_compositor F11
switched F11 full
keys_to_compositor F11
switched "F11 again" window
keys_to_compositor alt+Return
switched Alt+Enter full
ended show && fail "the keys ended the show"

WAYLAND_DEBUG=1 timeout 3 env -u DISPLAY "$BIN" >"$WORK/debug" 2>&1
grep -q 'set_app_id("io.github.flagshow")' "$WORK/debug" &&
  pass "app id io.github.flagshow, as data/io.github.flagshow.desktop" ||
  fail "the app id is not io.github.flagshow: $(grep -m1 -e app_id -e cannot "$WORK/debug")"
[ -s "$WORK/show.err" ] && fail "stderr: $(head -c 300 "$WORK/show.err")"
finish
