# SPDX-License-Identifier: GPL-2.0-or-later
# The show in a real window: the dedication dots on screen, the key wait, the timeline after the
# first key, the closing card, a resized window, a two-code key and a flood of keys.
#
# Three instances run side by side on one server:
#   main   keys "a" and "b" once the prompt is up: the show stops after the first flag;
#   fkey   F1 during the dots: its second code stops the show after the first flag;
#   flood  10,000 key presses at once during the dots: the show stops once, memory stays bounded.
source "$(dirname "$0")/xvfb.bash"

SAFFRON="rgb(251,89,0)"  # colour 5 loaded with (62, 22, 0): round(62 * 255 / 63) = 251

# Durations: a pause never ends early, so the lower bounds are the show's own times. A busy
# machine stretches start-up, drawing and presenting (three instances and the X server share the
# cores here), so the upper bounds allow a quarter more and two seconds, and the screenshots wait
# for what they look for rather than trusting a fixed moment.
loaded_max() { upper "$(awk -v n="$1" 'BEGIN { print n * 1.25 + 2 }')"; }
# Sleeps until $1 seconds after the first key.
sleep_to() { sleep "$(awk -v t="$t_key" -v s="$1" -v n="$(now)" 'BEGIN { d = t + s - n; printf "%.2f", (d > 0 ? d : 0) }')"; }
# Shoots window $1 into $2 until `$4...` succeeds; false once $3 seconds have passed since the key.
shoot_until() {
  local w=$1 file=$2 limit=$3
  shift 3
  while :; do
    shot "$w" "$file"
    "$@" && return 0
    le "$limit" "$(elapsed "$t_key")" && return 1
    sleep 0.2
  done
}
india_up() { [ "$(pixel "$WORK/india.png" 100 100)" = 251,89,0 ] && [ "$(pixel "$WORK/india.png" 100 860)" = 0,170,0 ]; }
closing_yellow() { [ "$(pixel "$WORK/closing.png" 20 20)" = 255,255,4 ]; }
start_xvfb 1280x1024

launch main
launch fkey
launch flood
W=$(window_of main) || { fail "no window"; finish; }
WF=$(window_of fkey) && WK=$(window_of flood) || { fail "no window for every instance"; finish; }
# Out of the way of the main window's screenshots; keys still reach them through the focus.
xdotool windowmove "$WF" 1400 0 windowmove "$WK" 1400 500

geometry=$(xdotool getwindowgeometry "$W" | awk '/Geometry/ { print $2 }')
[ "$geometry" = 1280x960 ] && pass "opens at 2 x 640 x 480 on a 1280 x 1024 screen" ||
  fail "window is $geometry, expected 1280x960"
[ "$(xdotool getwindowname "$W")" = flagshow ] || fail "window title is not flagshow"

keys_to "$WF" F1
flood_keys "$WK" a 10000

# Dedication dots: saffron in the top third, none in the bottom third.
sleep 2.5
shot "$W" "$WORK/dots.png"
top=$(count_colour "$WORK/dots.png" 1280x320+0+0 "$SAFFRON")
bottom=$(count_colour "$WORK/dots.png" 1280x300+0+660 "$SAFFRON")
[ "${top:-0}" -gt 2000 ] && [ "${bottom:-1}" = 0 ] && pass "saffron dots in the top third ($top px)" ||
  fail "saffron in the top third: ${top:-?} px, in the bottom third: ${bottom:-?} px"

# The prompt is up once the screen stops changing; the dots take at least 10,001 ms.
wait_still "$W" "$WORK/wait.png" 25
dots_s=$(elapsed "$T0_main")
t_prompt=$(now)
le 10.0 "$dots_s" && pass "dots over after $dots_s s" || fail "the dots were over after $dots_s s"
# The window is sent only what changed: the prompt's picture, built up piece by piece during the
# dots, is still the show's frame pixel for pixel (as the card tool draws it, at 2 x 2).
CARDS=$(dirname "$BIN")/flagshow-cards
if [ ! -x "$CARDS" ]; then
  fail "no $CARDS to compare the prompt with (every tree that runs this test builds it)"
elif ! mkdir -p "$WORK/cards" || ! "$CARDS" "$WORK/cards" >/dev/null 2>&1; then
  fail "$CARDS could not draw the cards"
else
  convert "$WORK/cards/dedication.png" -sample 200% "$WORK/dedication2x.png"
  differ=$(compare -metric AE "$WORK/wait.png" "$WORK/dedication2x.png" null: 2>&1)
  [ "$differ" = 0 ] && pass "the prompt is the show's frame pixel for pixel" ||
    fail "the prompt differs from the show's frame in $differ pixels"
fi
# The flood left memory bounded: within 2.5 x the peak of the instance given a single key. The
# display's event queues (Xlib's and SDL's) hold the flood's 30,000 events for a moment, about
# 9 MB in the plain build and several times that under ThreadSanitizer, against a program of
# under 20 MB; a few kilobytes kept per key would show.
rss_flood=$(peak_rss_kb "$PID_flood")
rss_fkey=$(peak_rss_kb "$PID_fkey")
[ -n "$rss_flood" ] && [ -n "$rss_fkey" ] && [ $((rss_flood * 2)) -lt $((rss_fkey * 5)) ] &&
  pass "peak memory after 10,000 keys: $rss_flood kB (one key: $rss_fkey kB)" ||
  fail "peak memory after 10,000 keys: ${rss_flood:-?} kB, one key: ${rss_fkey:-?} kB"
ended main && fail "ended before a key"

t_key=$(now)
keys_to "$W" a b

sleep_to 4.4  # the first flag's 3-s pause: 2.89 s to 5.89 s after the key
shoot_until "$W" "$WORK/india.png" "$(upper 12)" india_up && pass "the first flag is up" ||
  fail "no first flag: $(pixel "$WORK/india.png" 100 100) / $(pixel "$WORK/india.png" 100 860)"

# The closing card's last 2-s pause: 12.29 s to 14.29 s after the key. Early in it, so that the
# resized window's shot below is taken before the window closes, however slow the shots.
sleep_to 12.5
shoot_until "$W" "$WORK/closing.png" "$(upper 18)" closing_yellow && pass "the closing card has faded to yellow" ||
  fail "closing card background is $(pixel "$WORK/closing.png" 20 20)"
# Resized to a wide window: 4:3 picture centred between black bars.
xdotool windowsize "$W" 1000 500
sleep 0.3
shot "$W" "$WORK/resized.png"
[ "$(pixel "$WORK/resized.png" 60 250)" = 0,0,0 ] && [ "$(pixel "$WORK/resized.png" 940 250)" = 0,0,0 ] &&
  [ "$(pixel "$WORK/resized.png" 180 20)" = 255,255,4 ] && [ "$(pixel "$WORK/resized.png" 820 480)" = 255,255,4 ] &&
  pass "resized: 4:3 with black bars" ||
  fail "resized: $(pixel "$WORK/resized.png" 60 250) $(pixel "$WORK/resized.png" 180 20) $(pixel "$WORK/resized.png" 820 480)"

if wait_end main 8; then
  took=$(elapsed "$t_key" "$(ended_at main)")
  [ "$(status_of main)" = 0 ] && pass "status 0" || fail "status $(status_of main)"
  le 14.29 "$took" && le "$took" "$(loaded_max 14.29)" && pass "ended $took s after the first key" ||
    fail "ended $took s after the first key, expected 14.29 to $(loaded_max 14.29)"
else
  fail "still running $(elapsed "$t_key") s after the first key"
fi

# F1 and the flood: both stop after the first flag, 24.29 s after their start at the earliest. The
# dots' 10,001 passes stretch the most on a busy machine (they did to 9 times their length under
# ThreadSanitizer), so the upper bound counts from the prompt, which all three reach together: the
# 14.29 s from the key to the end.
for name in fkey flood; do
  wait_end "$name" 15 || { fail "$name: still running"; continue; }
  t0_var="T0_$name"
  took=$(elapsed "${!t0_var}" "$(ended_at "$name")")
  after=$(elapsed "$t_prompt" "$(ended_at "$name")")
  [ "$(status_of "$name")" = 0 ] && le 24.29 "$took" && le "$after" "$(loaded_max 14.29)" &&
    pass "$name: stopped after the first flag, ended after $took s ($after s after the prompt)" ||
    fail "$name: status $(status_of "$name") after $took s ($after s after the prompt), expected 0 after 24.29 s" \
      "at the earliest and $(loaded_max 14.29) s after the prompt at the latest"
  [ -s "$WORK/$name.err" ] && fail "$name: stderr: $(head -c 300 "$WORK/$name.err")"
done
[ -s "$WORK/main.err" ] && fail "stderr: $(head -c 300 "$WORK/main.err")"
finish
