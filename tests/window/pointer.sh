# SPDX-License-Identifier: GPL-2.0-or-later
# The mouse pointer over the show: hidden once it has been still for a moment (2 s), shown again
# as soon as it moves, fullscreen on a bare server and in a window under a window manager, where
# it is hidden over the window only. Screenshots never show the pointer: the cursor at the
# pointer is read from the server (XFixes).
source "$(dirname "$0")/xvfb.bash"

cursor() { python3 "$HERE/x11_client.py" cursor; }
# Waits up to $2 s (times SLACK) for the cursor to be $1 (shown or hidden); the seconds it took
# in WAITED.
wait_cursor() {
  local t0 limit
  t0=$(now) limit=$(upper "$2")
  until [ "$(cursor)" = "$1" ]; do
    le "$limit" "$(elapsed "$t0")" && { WAITED=$(elapsed "$t0"); return 1; }
    sleep 0.05
  done
  WAITED=$(elapsed "$t0")
}
# Moves the pointer to $1,$2 and checks that the cursor shows at once and hides after a moment
# ($3 says where): never before 2 s from the move, which the program sees after it is made.
moved_then_still() {
  local t0
  t0=$(now)
  xdotool mousemove "$1" "$2"
  wait_cursor shown 1 && pass "$3: the pointer moved, shown" || fail "$3: the pointer moved, still hidden"
  if wait_cursor hidden 4; then
    le 1.9 "$(elapsed "$t0")" && pass "$3: hidden $(elapsed "$t0") s after it moved" ||
      fail "$3: hidden $(elapsed "$t0") s after it moved, too soon"
  else
    fail "$3: still shown $WAITED s after the pointer stopped"
  fi
}

start_xvfb 1280x960
launch kiosk --fullscreen
W=$(window_of kiosk) || { fail "no window"; finish; }
moved_then_still 600 400 "fullscreen"
moved_then_still 610 420 "fullscreen, again"
close_window "$W"
wait_end kiosk 2 || fail "fullscreen: not closed"
stop_xvfb

start_xvfb 1280x960
start_wm
launch main
W=$(window_of main) || { fail "no window"; finish; }
eval "$(xdotool getwindowgeometry --shell "$W")"
moved_then_still $((X + 300)) $((Y + 200)) "window"
xdotool mousemove 5 5  # off the window, over the screen's own background
wait_cursor shown 1 && sleep "$(upper 3)" && [ "$(cursor)" = shown ] &&
  pass "window: off the window, the pointer stays shown" || fail "window: hidden off the window"
moved_then_still $((X + 320)) $((Y + 240)) "window, back over it"
close_window "$W"
wait_end main 2 && [ "$(status_of main)" = 0 ] && pass "closed, status 0" || fail "not closed with status 0"
for name in kiosk main; do
  [ -s "$WORK/$name.err" ] && fail "$name: stderr: $(head -c 300 "$WORK/$name.err")"
done
finish
