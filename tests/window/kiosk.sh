# SPDX-License-Identifier: GPL-2.0-or-later
# Fullscreen on a bare X server, as a kiosk started by xinit has it: no window manager to honour
# a fullscreen request, so the window itself covers the screen from 0,0. F11 gives back the
# window at its opening size, centred, and takes it over the whole screen again; at the prompt
# the screen is the show's frame at 2 x 2 pixel for pixel, as under a window manager.
source "$(dirname "$0")/xvfb.bash"

start_xvfb 1280x960

launch kiosk --fullscreen --scale 1
W=$(window_of kiosk) || { fail "no window"; finish; }
check_at "$W" "0 0 1280 960" "--fullscreen"
keys_to "$W" F11
check_at "$W" "320 240 640 480" "F11"
keys_to "$W" F11
check_at "$W" "0 0 1280 960" "F11 again"

# The prompt is up once the screen stops changing.
prev=""
t0=$(now)
until le "$(upper 25)" "$(elapsed "$t0")"; do
  timeout -s KILL "$(upper 10)" import -window root "$WORK/screen.png"
  sum=$(md5sum <"$WORK/screen.png")
  [ "$sum" = "$prev" ] && break
  prev=$sum
  sleep 0.3
done
CARDS=$(dirname "$BIN")/flagshow-cards
if [ -x "$CARDS" ] && mkdir -p "$WORK/cards" && "$CARDS" "$WORK/cards" >/dev/null 2>&1; then
  convert "$WORK/cards/dedication.png" -sample 200% "$WORK/dedication2x.png"
  differ=$(compare -metric AE "$WORK/screen.png" "$WORK/dedication2x.png" null: 2>&1)
  [ "$differ" = 0 ] && pass "the screen is the show's frame at 2 x 2, pixel for pixel" ||
    fail "the screen differs from the show's frame at 2 x 2 in $differ pixels"
else
  fail "no cards from $CARDS"
fi

close_window "$W"
wait_end kiosk 2 && [ "$(status_of kiosk)" = 0 ] && pass "closed, status 0" || fail "not closed with status 0"
[ -s "$WORK/kiosk.err" ] && fail "stderr: $(head -c 300 "$WORK/kiosk.err")"
finish
