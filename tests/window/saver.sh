# SPDX-License-Identifier: GPL-2.0-or-later
# The show as a screensaver, in windows another client made (no window manager), on a
# 1920 x 1440 screen: --window-id in a 640 x 480 window shows the show's cards pixel for pixel
# with no key pressed (the dedication's key wait answers itself), and after the window is
# resized to 1280 x 960, the later cards at 2 x 2; --root shows them at 3 x 3 where no other
# window covers the root; a settings dialog's 320 x 240 preview shows them at half size, each
# pixel the average of the four under it.
# SIGTERM ends a saver with the signal; destroying its window ends it at once with status 0.
# An InputOnly window and one that is not there are refused, each in one line that names it.
source "$(dirname "$0")/xvfb.bash"

start_xvfb 1920x1440

make_cards || finish
# The cards the show holds still for a second or more, from the title to the third flag, at each
# scale the test shows them; the root's cropped to the part of the screen left uncovered.
for c in $STILLS; do
  convert "$WORK/cards/$c.png" "$WORK/$c-1.png"
  convert "$WORK/cards/$c.png" -sample 200% "$WORK/$c-2.png"
  convert "$WORK/cards/$c.png" -sample 300% -crop 640x960+1280+0 +repage "$WORK/$c-3.png"
  convert "$WORK/cards/$c.png" -scale 50% "$WORK/$c-half.png"  # each pixel the average of four
done

# A window of W x H at X,Y from another client; its id in the variable named $1.
make_window() {
  local var=$1
  shift
  mkfifo "$WORK/$var.hold"
  python3 "$HERE/x11_client.py" window "$@" <"$WORK/$var.hold" >"$WORK/$var.id" &
  STARTED+=("$!")
  exec {fd}>"$WORK/$var.hold"  # held open: the window lives until the script ends
  local i
  for i in $(seq 100); do [ -s "$WORK/$var.id" ] && break; sleep 0.05; done
  printf -v "$var" '%s' "$(cat "$WORK/$var.id")"
}
shot_window() { shot "$WIN" "$1"; }
shot_root() {
  timeout -s KILL "$(upper 10)" import -window root "$WORK/root.png" &&
    convert "$WORK/root.png" -crop 640x960+1280+0 +repage "$1"
}

make_window WIN 640 480 0 0
make_window PREVIEW 320 240 1300 1000
launch win --window-id "$WIN"
launch root --root
launch preview --window-id "$PREVIEW"

wait_card seen shot_window 1 "title flag-01-india" 30 &&
  pass "640 x 480 window: the $seen card, pixel for pixel, with no key pressed" ||
  fail "640 x 480 window: never the title or the first flag"
python3 "$HERE/x11_client.py" resize "$WIN" 1280 960
wait_card seen shot_window 2 "caption-01-india flag-02-italy caption-02-italy flag-03-kango caption-03-kango" 15 &&
  pass "resized to 1280 x 960: the $seen card at 2 x 2, pixel for pixel" ||
  fail "resized to 1280 x 960: none of the later cards at 2 x 2 ($(identify -format %wx%h "$WORK/seen.png" 2>/dev/null))"
wait_card seen shot_root 3 "$STILLS" 15 && pass "--root: the $seen card at 3 x 3, pixel for pixel" ||
  fail "--root: no card at 3 x 3 on the root"

shot_preview() { shot "$PREVIEW" "$1"; }
wait_card seen shot_preview half "$STILLS" 15 &&
  pass "320 x 240 preview: the $seen card at half size, each pixel the average of four" ||
  fail "320 x 240 preview: none of the cards at half size ($(identify -format %wx%h "$WORK/seen.png" 2>/dev/null))"

for name in win root; do
  t0=$(now)
  kill -TERM "$(pid_of "$name")"
  wait_end "$name" 2 && [ "$(status_of "$name")" = 143 ] &&
    pass "$name: SIGTERM ends it in $(elapsed "$t0" "$(ended_at "$name")") s" ||
    fail "$name: SIGTERM: $(ended "$name" && echo "status $(status_of "$name")" || echo "still running")"
done
t0=$(now)
destroy_window "$PREVIEW"
wait_end preview 1 && [ "$(status_of preview)" = 0 ] &&
  pass "preview: its window destroyed, status 0 after $(elapsed "$t0" "$(ended_at preview)") s" ||
  fail "preview: window destroyed: $(ended preview && echo "status $(status_of preview)" || echo "still running")"
make_window INPUT 64 64 0 0 inputonly
for args in "$INPUT|window $INPUT is an InputOnly window: it takes input and has no pixels to show" \
  "0x7ffffff|there is no window 0x7ffffff on the display"; do
  timeout "$(upper 10)" "$BIN" --window-id "${args%%|*}" >/dev/null 2>"$WORK/refused.err"
  status=$?
  [ "$status" = 255 ] && [ "$(sed -n 1p "$WORK/refused.err")" = "flagshow: cannot show the saver: ${args#*|}" ] &&
    pass "--window-id ${args%%|*}: status 255, ${args#*|}" ||
    fail "--window-id ${args%%|*}: status $status, stderr: $(head -c 300 "$WORK/refused.err")"
done
for name in win root preview; do
  [ -s "$WORK/$name.err" ] && fail "$name: stderr: $(head -c 300 "$WORK/$name.err")"
done
finish
