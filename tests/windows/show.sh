# SPDX-License-Identifier: GPL-2.0-or-later
# The show in flagshow.exe's window under Wine, at 1 x or 2 x 640 x 480 (the second argument):
# the window's size, the prompt, the title, India's flag and its caption, Italy's flag and the
# closing card pixel for pixel as flagshow-cards draws them (the probe compares the whole
# window with each), each pause on the screen within one refresh of nominal, a key to start and
# one to stop the show, and its own end with status 0.
source "$(dirname "$0")/wine.bash"
SCALE=${2:-1}
case $SCALE in
  1) screen=1280x1024 ;;
  2) screen=1600x1200 ;;
  *) die "scale $SCALE: 1 or 2" ;;
esac
w=$((640 * SCALE)) h=$((480 * SCALE))
make_cards
new_prefix
start_xvfb "$screen"
start_wm
start_probe "${w}x$h" dedication title flag-01-india caption-01-india flag-02-italy closing

launch main "$FOLDER/flagshow.exe" --scale "$SCALE"
W=$(wine_window) || die "no window: $(head -c 300 "$WORK/main.err")"
[ "$(size_of "$W")" = "${w}x$h" ] && pass "a window of ${w}x$h at --scale $SCALE" ||
  fail "the window is $(size_of "$W"), not ${w}x$h"
[ "$(xdotool getwindowname "$W")" = flagshow ] || fail "the window's title is not flagshow"

# The dots take 10.001 s at the least; a busy machine stretches Wine's start.
wait_event "dedication on" 30 || die "the prompt never came whole on the window ($(tail -3 "$WORK/events" | tr '\n' ' '))"
pass "the prompt: every pixel as flagshow-cards draws it"
ended main && die "ended before a key (status $(status_of main))"
press "$W" a
wait_event "caption-01-india on" 20 || die "no caption after India's flag ($(tail -3 "$WORK/events" | tr '\n' ' '))"
# During the caption: the poll after the next flag finds the key.
press "$W" b
wait_event "closing on" 25 || die "no closing card ($(tail -3 "$WORK/events" | tr '\n' ' '))"
for card in title flag-01-india caption-01-india flag-02-italy closing; do
  [ -n "$(event "$card on")" ] && pass "$card: every pixel as flagshow-cards draws it" || fail "$card: never whole"
done
if wait_end main 10; then
  [ "$(status_of main)" = 0 ] && pass "ended by itself after the closing card, status 0" ||
    fail "ended with status $(status_of main)"
else
  fail "still running 10 s after the closing card"
fi

lasted "the dots" 10.001 first "dedication on"
lasted "the title" 2 "title on" "title off"
lasted "India's flag" 3 "flag-01-india on" "flag-01-india off"
lasted "India's caption" 2 "caption-01-india on" "caption-01-india off"
lasted "Italy's flag" 2 "flag-02-italy on" "flag-02-italy off"
# The fade's last step (100 ms) and the 2-s pause after it, until the window goes.
lasted "the closing card" 2.1 "closing on" gone
[ -s "$WORK/main.err" ] && fail "stderr: $(head -c 300 "$WORK/main.err")"
finish
