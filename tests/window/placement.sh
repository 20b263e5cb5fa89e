# SPDX-License-Identifier: GPL-2.0-or-later
# Where and how large the window opens, how the picture is scaled in it, and Alt+F4.
#
# Under a window manager: on a 600 x 400 screen the window and its frame lie wholly on the screen,
# at 4:3, also once it leaves --fullscreen; on a 1600 x 1200 screen it opens at 2 x 640 x 480, --scale 1 at 640 x 480, and --scale 3
# is clamped to the 2 x that fits. Without one: at an odd size the picture is filtered (colours
# between the show's own appear) while at a whole multiple it holds the show's colours alone;
# --integer-scale keeps a resized window's picture at a whole multiple between black bars; and an
# Alt+F4 that no window manager takes closes the window with status 0.
source "$(dirname "$0")/xvfb.bash"

# The frame around it, as LEFT RIGHT TOP BOTTOM (waits for the window manager to set it).
frame() {
  local f t0 limit
  t0=$(now) limit=$(upper 2)
  until le "$limit" "$(elapsed "$t0")"; do
    f=$(xprop -id "$1" -notype _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ,)
    [ -n "$f" ] && { echo "$f"; return 0; }
    sleep 0.05
  done
  return 1
}
# Number of colours in a screenshot's area.
colours() { convert "$1" +repage -crop "$2" +repage -format %k info: 2>/dev/null; }

# A small screen: as it opens, and after leaving --fullscreen.
start_xvfb 600x400
start_wm
launch small
launch smallfull --fullscreen
for name in small smallfull; do
  W=$(window_of "$name") || { fail "$name: no window"; continue; }
  [ "$name" = smallfull ] && keys_to "$W" F11
  f=$(frame "$W") || fail "$name: no frame from the window manager"
  # The window is fitted to its frame just after it shows: a busy machine takes a moment longer.
  t0=$(now)
  while :; do
    read -r l r t b <<<"$(frame "$W")"
    read -r x y w h <<<"$(inner "$W")"
    [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le 600 ] && [ $((y + h + b)) -le 400 ] &&
      [ $((w * 3)) = $((h * 4)) ] && break
    le "$(upper 3)" "$(elapsed "$t0")" && break
    sleep 0.1
  done
  [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le 600 ] && [ $((y + h + b)) -le 400 ] &&
    pass "$name, 600x400 screen: window ${w}x$h at $x,$y with frame $l $r $t $b lies on the screen" ||
    fail "$name, 600x400 screen: window ${w}x$h at $x,$y with frame $l $r $t $b goes off the screen"
  [ $((w * 3)) = $((h * 4)) ] || fail "$name, 600x400 screen: ${w}x$h is not 4:3"
done
stop_xvfb

# A large screen, with and without --scale.
start_xvfb 1600x1200
start_wm
launch auto
launch one --scale 1
launch three --scale=3
for c in "auto 1280x960" "one 640x480" "three 1280x960"; do
  read -r name want <<<"$c"
  win=$(window_of "$name") || { fail "$name: no window"; continue; }
  read -r x y w h <<<"$(inner "$win")"
  [ "${w}x$h" = "$want" ] && pass "1600x1200 screen, $name: ${w}x$h" || fail "1600x1200 screen, $name: ${w}x$h, expected $want"
done
stop_xvfb

# Scaling, side by side on a wide screen without a window manager: 1.4 x (filtered from 1 x), 2.34 x
# (from 2 x), 2 x, and 1000 x 800 with whole multiples only.
start_xvfb 4800x1200
launch odd
launch odd2
launch whole --scale 2
launch bars --integer-scale
launch altf4 --scale 1
WO=$(window_of odd) && WO2=$(window_of odd2) && WW=$(window_of whole) && WB=$(window_of bars) &&
  WA=$(window_of altf4) || { fail "no window for every instance"; finish; }
xdotool windowsize "$WO" 900 675 windowmove "$WO" 0 0 windowsize "$WO2" 1500 1125 windowmove "$WO2" 950 0 \
  windowsize "$WB" 1000 800 windowmove "$WB" 2500 0 windowmove "$WW" 3520 0 windowmove "$WA" 0 700
sleep 2.5  # the dots in the top third of the picture
shot "$WO" "$WORK/odd.png"
shot "$WO2" "$WORK/odd2.png"
shot "$WW" "$WORK/whole.png"
shot "$WB" "$WORK/bars.png"
for c in "odd 900x675 900x225+0+0" "odd2 1500x1125 1500x375+0+0"; do
  read -r name size area <<<"$c"
  n=$(colours "$WORK/$name.png" "$area")
  [ "${n:-0}" -gt 16 ] && pass "$size: the picture is filtered ($n colours)" ||
    fail "$size: ${n:-?} colours, the picture is not filtered"
done
n_whole=$(colours "$WORK/whole.png" 1280x320+0+0)
[ "${n_whole:-99}" -le 16 ] && pass "2 x: the show's own colours alone ($n_whole)" ||
  fail "2 x: ${n_whole:-?} colours, the picture is blurred"
# 1000 x 800 with whole multiples only: 640 x 480 at 180,160.
left=$(colours "$WORK/bars.png" 180x800+0+0) top=$(colours "$WORK/bars.png" 1000x160+0+0)
inside=$(colours "$WORK/bars.png" 640x160+180+160)
[ "$left" = 1 ] && [ "$top" = 1 ] && [ "$(pixel "$WORK/bars.png" 90 400)" = 0,0,0 ] && [ "${inside:-1}" -gt 1 ] &&
  pass "--integer-scale at 1000x800: 640 x 480 between black bars" ||
  fail "--integer-scale at 1000x800: bars of $left and $top colours, $inside colours inside"
n_bars=$(colours "$WORK/bars.png" 640x160+180+160)
[ "${n_bars:-99}" -le 16 ] || fail "--integer-scale: $n_bars colours, the picture is blurred"

t0=$(now)
keys_to "$WA" alt+F4
if wait_end altf4 2; then
  [ "$(status_of altf4)" = 0 ] && [ ! -s "$WORK/altf4.err" ] &&
    pass "Alt+F4 without a window manager: closed with status 0 after $(elapsed "$t0" "$(ended_at altf4)") s" ||
    fail "Alt+F4: status $(status_of altf4), stderr: $(head -c 200 "$WORK/altf4.err")"
else
  fail "Alt+F4 without a window manager: still running"
fi
for name in odd whole bars; do
  ended "$name" && fail "$name: ended (status $(status_of "$name"))"
done
finish
