# SPDX-License-Identifier: GPL-2.0-or-later
# A kiosk whose screen changes, and the picture between whole multiples. Fullscreen on a bare
# 1920 x 1080 server the picture is 1440 x 1080 (twice the picture, filtered up), between black
# bars; at the prompt, which only the changed parts of each frame of the dots drew, the screen is
# what a whole drawing of the picture makes of it, pixel for pixel (the screen exposed anew draws
# it whole). The screen then set to 1280 x 960 and to 640 x 480 through RandR, as a monitor
# changing its mode has it: the window covers it at once, the prompt the show's frame at 2 x 2
# and at 1 x 1, pixel for pixel; a window opened then keeps its opening size and place on the
# screen set anew. Without shared memory (SDL's image of the window) at 1366 x 768,
# the prompt drawn by changed parts is the whole drawing too.
source "$(dirname "$0")/xvfb.bash"

command -v xrefresh >/dev/null || die "xrefresh is not installed"
start_xvfb 1920x1080

# Waits for the screen to be still and to equal $1 (up to 5 s, times SLACK); says so as $2.
check_screen() {
  local t0 limit differ=""
  t0=$(now) limit=$(upper 5)
  until le "$limit" "$(elapsed "$t0")"; do
    wait_still root "$WORK/screen.png" 5 &&
      differ=$(compare -metric AE "$WORK/screen.png" "$1" null: 2>&1) && [ "$differ" = 0 ] && break
    sleep 0.2
  done
  [ "$differ" = 0 ] && pass "$2, pixel for pixel" || fail "$2: ${differ:-no still screen} pixels differ"
}

# The prompt of instance $1 on the screen, in file $2: still, once the dots (10 s at best) are over.
wait_prompt() {
  local t0_var="T0_$1"
  while ! le 10 "$(elapsed "${!t0_var}")"; do sleep 0.1; done
  wait_still root "$2" "$PROMPT_UP"
}

make_cards || finish
launch kiosk --fullscreen
W=$(window_of kiosk) || { fail "no window"; finish; }
check_at "$W" "0 0 1920 1080" "--fullscreen on 1920 x 1080"

wait_prompt kiosk "$WORK/tiles.png" || fail "the dots never ended"
[ "$(pixel "$WORK/tiles.png" 239 540)" = 0,0,0 ] && [ "$(pixel "$WORK/tiles.png" 1680 540)" = 0,0,0 ] &&
  [ "$(identify -format '%[fx:mean]' "$WORK/tiles.png[1440x1080+240+0]")" != 0 ] &&
  pass "the picture at 1440 x 1080 between black bars" || fail "the picture is not at 240,0 1440 x 1080"
xrefresh
check_screen "$WORK/tiles.png" "the prompt drawn by changed parts is the whole drawing"

python3 "$HERE/x11_client.py" screen 1280 960 || fail "RandR did not take 1280 x 960"
check_at "$W" "0 0 1280 960" "the screen at 1280 x 960"
convert "$WORK/cards/dedication.png" -sample 200% "$WORK/dedication2x.png"
check_screen "$WORK/dedication2x.png" "1280 x 960: the show's frame at 2 x 2"

python3 "$HERE/x11_client.py" screen 640 480 || fail "RandR did not take 640 x 480"
check_at "$W" "0 0 640 480" "the screen at 640 x 480"
check_screen "$WORK/cards/dedication.png" "640 x 480: the show's frame"

# A window (no window manager places it) takes its opening size and place on the new screen.
launch win --scale 1
WW=$(window_of win) || fail "no second window"
check_at "$WW" "0 0 640 480" "a window on the 640 x 480 screen"
python3 "$HERE/x11_client.py" screen 1280 960 || fail "RandR did not take 1280 x 960 again"
check_at "$W" "0 0 1280 960" "the screen at 1280 x 960 again"
check_at "$WW" "320 240 640 480" "the window on the 1280 x 960 screen"

close_window "$W"
close_window "$WW"
wait_end kiosk 2 && [ "$(status_of kiosk)" = 0 ] && pass "closed, status 0" || fail "not closed with status 0"
wait_end win 2 && [ "$(status_of win)" = 0 ] || fail "the window: not closed with status 0"

# Where the server shares no memory with the program, SDL's image of the window carries the
# changed parts: at 1366 x 768 the picture is 1024 x 768, filtered up from 640 x 480.
stop_xvfb
XVFB_ARGS="-extension MIT-SHM" start_xvfb 1366x768
launch plain --fullscreen
W=$(window_of plain) || { fail "no window without shared memory"; finish; }
wait_prompt plain "$WORK/tiles.png" || fail "no shared memory: the dots never ended"
xrefresh
check_screen "$WORK/tiles.png" "no shared memory, 1366 x 768: the prompt drawn by changed parts is the whole drawing"
close_window "$W"
wait_end plain 2 && [ "$(status_of plain)" = 0 ] || fail "no shared memory: not closed with status 0"
for name in kiosk win plain; do
  [ -s "$WORK/$name.err" ] && fail "$name: stderr: $(head -c 300 "$WORK/$name.err")"
done
finish
