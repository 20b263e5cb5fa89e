# SPDX-License-Identifier: GPL-2.0-or-later
# The kiosk: `cage -- flagshow --fullscreen` (cage's x11 backend drawn with pixman in a window of a
# private Xvfb, an output of 1280 x 960): the prompt covers the output at 2 x 2, pixel for pixel;
# its output then made 640 x 480, the window follows, the prompt at 1 x 1.
source "$(dirname "$0")/compositor.bash"

dedication_card 2 || finish
start_cage 1280x960 kiosk --fullscreen
wait_output_still "$WORK/prompt.png" 25 || fail "the picture never stood still"
n=$(differ "$WORK/prompt.png" "$WORK/dedication2x.png")
[ "$n" = 0 ] && pass "cage: the prompt covers the output at 2 x 2, pixel for pixel" ||
  fail "cage: $n pixels differ from the prompt at 2 x 2 ($(head -c 300 "$WORK/kiosk.err"))"

w=$(xwininfo -root -children | awk '/\+0\+0 / { print $1; exit }')
xdotool windowsize "$w" 640 480
OUTPUT_GEOMETRY=640x480+0+0
sleep 0.5
wait_output_still "$WORK/small.png" 10 || fail "the picture never stood still at 640 x 480"
n=$(differ "$WORK/small.png" "$WORK/cards/dedication.png")
[ "$n" = 0 ] && pass "the output made 640 x 480: the prompt at 1 x 1, pixel for pixel" ||
  fail "the output made 640 x 480: $n pixels differ from the prompt at 1 x 1"
ended kiosk && fail "ended before a key: status $(status_of kiosk), $(head -c 300 "$WORK/kiosk.err")"
[ -s "$WORK/kiosk.err" ] && fail "stderr: $(head -c 300 "$WORK/kiosk.err")"
finish
