# SPDX-License-Identifier: GPL-2.0-or-later
# Fullscreen under a window manager: F11 and Alt+Enter switch it on and off at the dots, at the
# prompt and during the flags, at the screen's size and back to the window's, and give the show
# no key: the prompt keeps waiting, and after the first key the show goes on past the first flag.
# --fullscreen starts fullscreen. The window carries the show's icon.
source "$(dirname "$0")/xvfb.bash"

SCREEN=1024x768
start_xvfb $SCREEN
start_wm

GREY="rgb(170,170,170)"  # colour 7, the caption card's veil

# The window's inner size, and whether the window manager has it fullscreen.
size_of() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
is_full() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN; }
# Waits up to 2 s (times SLACK) for window $1 to be fullscreen ($2 = yes) or not (no) at its
# expected size.
wait_state() {
  local w=$1 want=$2 size=$3 t0 limit
  t0=$(now) limit=$(upper 2)
  until le "$limit" "$(elapsed "$t0")"; do
    if [ "$want" = yes ] && is_full "$w" && [ "$(size_of "$w")" = "$size" ]; then return 0; fi
    if [ "$want" = no ] && ! is_full "$w" && [ "$(size_of "$w")" = "$size" ]; then return 0; fi
    sleep 0.05
  done
  return 1
}
# Switches window $1 with the keys $2 and checks the state it comes to.
switch() {
  local w=$1 key=$2 want=$3 size=$4 label=$5
  keys_to "$w" "$key"
  wait_state "$w" "$want" "$size" && pass "$label: $key: fullscreen $want at $size" ||
    fail "$label: $key: fullscreen $(is_full "$w" && echo yes || echo no) at $(size_of "$w"), expected $want at $size"
}
launch main
launch full --fullscreen
W=$(window_of main) && WF=$(window_of full) || { fail "no window"; finish; }
wait_state "$W" no 640x480 && pass "opens at 640 x 480 on a $SCREEN screen" || fail "opens at $(size_of "$W")"
wait_state "$WF" yes $SCREEN && pass "--fullscreen: opens fullscreen" ||
  fail "--fullscreen: opens at $(size_of "$WF"), fullscreen $(is_full "$WF" && echo yes || echo no)"

# The icon: 64 x 64, India's saffron and green among its pixels (ARGB as numbers).
icon=$(xprop -id "$W" -notype 32c _NET_WM_ICON)
[[ "$icon" == "_NET_WM_ICON = 64, 64, "* ]] && [[ "$icon" == *" 4294662400,"* ]] && [[ "$icon" == *" 4278233600,"* ]] &&
  pass "the window's icon is India's flag at 64 x 64" || fail "icon: $(head -c 200 <<<"$icon")"

# During the dots.
switch "$WF" F11 no 640x480 "--fullscreen"
switch "$W" F11 yes $SCREEN "dots"
shot "$W" "$WORK/full.png"
[ "$(identify -format %wx%h "$WORK/full.png")" = $SCREEN ] && pass "dots: the picture fills the screen" ||
  fail "dots: a fullscreen shot of $(identify -format %wx%h "$WORK/full.png")"
switch "$W" F11 no 640x480 "dots"
switch "$W" alt+Return yes $SCREEN "dots"
switch "$W" alt+Return no 640x480 "dots"

# At the prompt: switching does not start the show.
wait_still "$W" "$WORK/prompt.png" 20 || fail "the dots never ended"
switch "$W" F11 yes $SCREEN "prompt"
sleep 1
switch "$W" alt+Return no 640x480 "prompt"
sleep 1
shot "$W" "$WORK/still.png"
cmp -s "$WORK/prompt.png" "$WORK/still.png" && pass "prompt: still waiting for a key" ||
  fail "prompt: the screen changed after F11 and Alt+Enter"

# During the flags: the first flag gets its caption card; the show did not take a key.
t_key=$(now)
keys_to "$W" a
sleep 4.4  # the first flag's pause: 2.89 s to 5.89 s after the key
switch "$W" F11 yes $SCREEN "first flag"
for i in $(seq 10); do  # the picture is drawn again at the new size a moment later
  shot "$W" "$WORK/india.png"
  [ "$(pixel "$WORK/india.png" 100 100)" = 251,89,0 ] && [ "$(pixel "$WORK/india.png" 100 700)" = 0,170,0 ] && break
  sleep 0.1
done
[ "$(pixel "$WORK/india.png" 100 100)" = 251,89,0 ] && [ "$(pixel "$WORK/india.png" 100 700)" = 0,170,0 ] &&
  pass "first flag: India across the whole screen" ||
  fail "first flag: $(pixel "$WORK/india.png" 100 100) / $(pixel "$WORK/india.png" 100 700)"
switch "$W" F11 no 640x480 "first flag"
sleep "$(awk -v t="$t_key" -v n="$(now)" 'BEGIN { d = t + 6.9 - n; print (d > 0 ? d : 0) }')"
shot "$W" "$WORK/caption.png"
grey=$(count_colour "$WORK/caption.png" 640x100+0+0 "$GREY")
[ "${grey:-0}" -gt 10000 ] && pass "the caption card follows the first flag ($grey veil dots in view)" ||
  fail "no caption card after the first flag: ${grey:-?} grey pixels"
ended main && fail "ended after the first flag (status $(status_of main))"

close_window "$W"
close_window "$WF"
for name in main full; do
  wait_end "$name" 2 && [ "$(status_of "$name")" = 0 ] && pass "$name: closed, status 0" ||
    fail "$name: not closed with status 0"
  [ -s "$WORK/$name.err" ] && fail "$name: stderr: $(head -c 300 "$WORK/$name.err")"
done
finish
