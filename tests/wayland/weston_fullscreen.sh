# SPDX-License-Identifier: GPL-2.0-or-later
# The show in a native Wayland window under weston: started with --fullscreen on an output of
# 1280 x 960, the prompt is the show's frame at 2 x 2 pixel for pixel in the compositor's own
# output, where the pointer is drawn too: the pointer, moved over the picture, is hidden once it
# has been still for a moment and shown again when it moves. Two keys then play the show to its
# end after the first flag, status 0, nothing on stderr.
source "$(dirname "$0")/compositor.bash"

start_weston 1280x960
dedication_card 2 || finish
wl_launch show --fullscreen
xdotool mousemove 700 500

wait_output_still "$WORK/prompt.png" 25 || fail "the picture never stood still"
n=$(differ "$WORK/prompt.png" "$WORK/dedication2x.png")
[ "$n" = 0 ] && pass "fullscreen prompt: the show's frame at 2 x 2, pointer hidden" ||
  fail "fullscreen prompt: $n pixels differ from the show's frame at 2 x 2"

# Moved, the pointer shows over the picture (weston's x11 backend moves it by the host
# pointer's steps): the pixels that differ are one arrow's. Still again, it goes.
xdotool mousemove 600 400
sleep 0.2
output_shot "$WORK/moved.png"
read -r n bw bh < <(python3 "$WL_HERE/differing.py" "$WORK/moved.png" "$WORK/dedication2x.png")
[ "${n:-0}" -gt 20 ] && [ "$bw" -le 64 ] && [ "$bh" -le 64 ] && pass "moved: the pointer shows ($n pixels in $bw x $bh)" ||
  fail "moved: ${n:-?} pixels differ, in ${bw:-?} x ${bh:-?}"
sleep 2.6
output_shot "$WORK/still.png"
n=$(differ "$WORK/still.png" "$WORK/dedication2x.png")
[ "$n" = 0 ] && pass "still again: the pointer hidden" || fail "still again: $n pixels differ"

ended show && fail "ended before a key"
t_key=$(now)
keys_to_compositor a b
if wait_end show 25; then
  took=$(elapsed "$t_key" "$(ended_at show)")
  [ "$(status_of show)" = 0 ] && le 14.29 "$took" && pass "two keys: the show ended after the first flag, $took s later" ||
    fail "two keys: status $(status_of show) after $took s, expected 0 after 14.29 s at the earliest"
else
  fail "still running 25 s after two keys"
fi
[ -s "$WORK/show.err" ] && fail "stderr: $(head -c 300 "$WORK/show.err")"
finish
