# SPDX-License-Identifier: GPL-2.0-or-later
# A flood of fullscreen switches (10,001 at 1,000 a second, at the prompt, under a window
# manager; F11 and Alt+Enter in turn, since a key pressed again at once counts as its own
# auto-repeat): F11, another key and the close button answer within a second of the flood's
# end, with memory no more than 2 MB larger (times FLAGSHOW_TEST_SLACK) than after one switch
# each way.
source "$(dirname "$0")/xvfb.bash"

SCREEN=1024x768
start_xvfb $SCREEN
start_wm

size_of() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
is_full() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }

launch main
W=$(window_of main) || { fail "no window"; finish; }
# The prompt is up once two screenshots agree.
wait_still "$W" "$WORK/prompt.png" 25
xdotool windowfocus --sync "$W"
# Memory is measured from after one switch each way, so that what the first fullscreen picture
# allocates once (its buffers, and under ThreadSanitizer their shadow, about 13 MB) is not
# counted as the flood's.
for want in yes no; do
  xdotool key F11
  t_once=$(now)
  until [ "$(is_full "$W" && echo yes || echo no)" = "$want" ]; do
    le "$(upper 5)" "$(elapsed "$t_once")" && break
    sleep 0.05
  done
done
wait_still "$W" "$WORK/prompt.png" 25
rss0=$(rss_kb "$PID_main")

python3 "$HERE/x11_client.py" flood F11,Alt_L+Return 10001 1000
# How many of the presses the program sees is not known (the X server's timing decides which
# count as auto-repeats); once they are taken in, a press switches at once.
sleep 1
before=$(is_full "$W" && echo yes || echo no)
t_f11=$(now)
xdotool key F11
until [ "$(is_full "$W" && echo yes || echo no)" != "$before" ]; do
  le "$(upper 1)" "$(elapsed "$t_f11")" && break
  sleep 0.05
done
after=$(is_full "$W" && echo yes || echo no)
[ "$after" != "$before" ] && pass "F11 after the flood: fullscreen $before -> $after within $(elapsed "$t_f11") s" ||
  fail "F11 after the flood: still fullscreen $after after $(elapsed "$t_f11") s"
rss1=$(rss_kb "$PID_main")
# 2 MB, times SLACK: ThreadSanitizer's shadow memory grows with what the program touches.
grow=$(awk -v k="$SLACK" 'BEGIN { printf "%d", 2048 * k }')
[ -n "$rss0" ] && [ -n "$rss1" ] && [ $((rss1 - rss0)) -lt "$grow" ] &&
  pass "memory after the flood: $rss1 kB (at the prompt: $rss0 kB)" ||
  fail "memory after the flood: ${rss1:-?} kB, at the prompt ${rss0:-?} kB"

# A key starts the show: the screen changes within a second.
t_key=$(now)
xdotool key a
changed=""
until le "$(upper 1)" "$(elapsed "$t_key")"; do
  shot "$W" "$WORK/now.png"
  convert "$WORK/now.png" -sample 640x480! "$WORK/small.png"
  convert "$WORK/prompt.png" -sample 640x480! "$WORK/prompt_small.png"
  cmp -s <(convert "$WORK/small.png" rgb:-) <(convert "$WORK/prompt_small.png" rgb:-) || { changed=yes; break; }
done
[ -n "$changed" ] && pass "a key after the flood starts the show within $(elapsed "$t_key") s" ||
  fail "a key after the flood: the screen unchanged after $(elapsed "$t_key") s"

t_close=$(now)
close_window "$W"
wait_end main 1 && [ "$(status_of main)" = 0 ] &&
  pass "closed after the flood within $(elapsed "$t_close" "$(ended_at main)") s, status 0" ||
  fail "not closed within 1 s of the close button (status $(status_of main 2>/dev/null))"
[ -s "$WORK/main.err" ] && fail "stderr: $(head -c 300 "$WORK/main.err")"
finish
