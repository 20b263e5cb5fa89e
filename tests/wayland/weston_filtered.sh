# SPDX-License-Identifier: GPL-2.0-or-later
# Between whole multiples (fullscreen at 1600 x 1200, 2.5 times the picture) the Wayland window's
# prompt is drawn as the X11 window's: enlarged twice and filtered, pixel for pixel the same as
# `flagshow --fullscreen` on a bare X server of that size.
source "$(dirname "$0")/compositor.bash"

# The prompt cannot be up before the dots' 10.001 s: two screenshots that agree before then are
# of a picture not yet drawn (a black screen, the compositor's background).
after_the_dots() { sleep "$(awk -v e="$(elapsed "$1")" 'BEGIN { r = 10.1 - e; print (r > 0 ? r : 0) }')"; }

start_xvfb 1600x1200
t_x11=$(now)
launch x11 --fullscreen
window_of x11 >/dev/null || fail "no X11 window"
after_the_dots "$t_x11"
prev=""
t0=$(now)
until le "$(upper 25)" "$(elapsed "$t0")"; do
  timeout -s KILL "$(upper 10)" import -window root "$WORK/x11.png"
  sum=$(md5sum <"$WORK/x11.png")
  [ "$sum" = "$prev" ] && break
  prev=$sum
  sleep 0.3
done
kill -KILL "$PID_x11" 2>/dev/null
stop_xvfb

start_weston 1600x1200
t_show=$(now)
wl_launch show --fullscreen
after_the_dots "$t_show"
wait_output_still "$WORK/wayland.png" 25 || fail "the picture never stood still"
n=$(differ "$WORK/wayland.png" "$WORK/x11.png")
[ "$n" = 0 ] && pass "fullscreen at 1600 x 1200: the prompt as the X11 window draws it, pixel for pixel" ||
  fail "fullscreen at 1600 x 1200: $n pixels differ from the X11 window's prompt"
[ -s "$WORK/show.err" ] && fail "stderr: $(head -c 300 "$WORK/show.err")"
finish
