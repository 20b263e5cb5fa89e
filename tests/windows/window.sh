# SPDX-License-Identifier: GPL-2.0-or-later
# flagshow.exe's window under Wine: --help, --version and a mistake on the console's streams; the
# opening size, as on Linux; F11 to fullscreen, exact there at the screen's 2 x 640 x 480, and
# back to the window as it was; Alt+Enter both ways; Alt+F4, and a window manager's close, ending it at once with
# status 0; --fullscreen.
source "$(dirname "$0")/wine.bash"
make_cards
new_prefix
start_xvfb 1280x960
start_wm

out=$(wine "$FOLDER/flagshow.exe" --help 2>"$WORK/help.err")
status=$?
[ $status = 0 ] && [[ "$out" == "Usage: flagshow [OPTION]..."* ]] && [[ "$out" != *--root* ]] &&
  pass "--help: the usage on stdout, status 0" || fail "--help: status $status, stdout: ${out:0:200}"
# Windows' text streams end their lines with CR LF.
out=$(wine "$FOLDER/flagshow.exe" --version 2>/dev/null | tr -d '\r')
[ "${out%%$'\n'*}" = "flagshow 1.0.0" ] && pass "--version: $(head -1 <<<"$out")" || fail "--version: ${out:0:200}"
err=$(wine "$FOLDER/flagshow.exe" --root 2>&1 >/dev/null)
status=$?
[ $status = 2 ] && [[ "$err" == "flagshow: unknown option '--root'"* ]] &&
  pass "--root, the X saver's, is a mistake here: status 2" || fail "--root: status $status, stderr: ${err:0:200}"

# 2 x 640 x 480 and a frame do not fit a 1280 x 960 screen: the window opens at 1 x, as on Linux.
start_probe 640x480 dedication
launch main "$FOLDER/flagshow.exe"
W=$(wine_window) || die "no window: $(head -c 300 "$WORK/main.err")"
[ "$(size_of "$W")" = 640x480 ] && pass "opens at 640x480 on a 1280x960 screen" || fail "opens at $(size_of "$W")"
# Its icon, from the resource's PNG images, as Wine hands it to the window manager: India's flag,
# saffron above green, in each size.
icon_sizes=$(xprop -id "$W" -notype 32c _NET_WM_ICON 2>/dev/null | python3 -c '
import sys
text = sys.stdin.read()
v = [int(n) for n in text.split("=", 1)[1].replace(",", " ").split()] if "=" in text else []
i, sizes = 0, []
while i + 2 <= len(v):
    w, h = v[i], v[i + 1]
    px = v[i + 2:i + 2 + w * h]
    i += 2 + w * h
    r, g, b = (lambda p: p >> 16 & 255), (lambda p: p >> 8 & 255), (lambda p: p & 255)
    saffron = any(r(p) > 200 and 60 < g(p) < 140 and b(p) < 60 for p in px[:len(px) // 2])
    green = any(r(p) < 60 and g(p) > 100 and b(p) < 80 for p in px[len(px) // 2:])
    if saffron and green:
        sizes.append("%dx%d" % (w, h))
print(" ".join(sizes))')
[ -n "$icon_sizes" ] && pass "the window carries the program's icon, India's flag: $icon_sizes" ||
  fail "the window carries no icon of India's flag"
wait_event "dedication on" 30 || die "no prompt on the window"
at=$(place_of "$W")

# F11: over the whole screen, the prompt at 2 x exactly; F11 again: the window as it was.
convert "$WORK/cards/dedication.png" -sample 200% "$WORK/dedication-2x.png"
# wait_card's screenshots.
screen() { import -window root "$1"; }
press "$W" F11
if wait_card shown screen 2x dedication 10; then
  pass "F11: fullscreen, the prompt at 2 x on the whole 1280x960 screen, every pixel"
else
  fail "F11: the screen is not the prompt at 2 x (window $(size_of "$W") at $(place_of "$W"))"
fi
press "$W" F11
t0=$(now)
until [ "$(size_of "$W")" = 640x480 ] || le "$(upper 10)" "$(elapsed "$t0")"; do sleep 0.1; done
[ "$(size_of "$W")" = 640x480 ] && [ "$(place_of "$W")" = "$at" ] &&
  pass "F11 again: back to 640x480 at $at" || fail "after F11 again: $(size_of "$W") at $(place_of "$W"), not 640x480 at $at"

# Alt+Enter both ways, as F11.
press "$W" alt+Return
t0=$(now)
until [ "$(size_of "$W")" = 1280x960 ] || le "$(upper 10)" "$(elapsed "$t0")"; do sleep 0.1; done
[ "$(size_of "$W")" = 1280x960 ] && pass "Alt+Enter: fullscreen" || fail "after Alt+Enter: $(size_of "$W")"
press "$W" alt+Return
t0=$(now)
until [ "$(size_of "$W")" = 640x480 ] || le "$(upper 10)" "$(elapsed "$t0")"; do sleep 0.1; done
[ "$(size_of "$W")" = 640x480 ] && [ "$(place_of "$W")" = "$at" ] && pass "Alt+Enter again: back to 640x480 at $at" ||
  fail "after Alt+Enter again: $(size_of "$W") at $(place_of "$W")"
# Neither gave the show a key: it still waits at its prompt.
sleep 1
shot "$W" "$WORK/still.png"
[ "$(compare -metric AE "$WORK/still.png" "$WORK/cards/dedication.png" null: 2>&1)" = 0 ] &&
  pass "F11 and Alt+Enter gave the show no key: the prompt is still up" || fail "the prompt is gone after F11 and Alt+Enter"

press "$W" alt+F4
if wait_end main 5; then
  [ "$(status_of main)" = 0 ] && pass "Alt+F4 ends it, status 0" || fail "Alt+F4: status $(status_of main)"
else
  fail "still running 5 s after Alt+F4"
fi

# --fullscreen, then closed by the window manager's close (WM_DELETE_WINDOW), mid-show.
launch full "$FOLDER/flagshow.exe" --fullscreen
W=$(wine_window) || die "no window for --fullscreen"
t0=$(now)
until [ "$(size_of "$W")" = 1280x960 ] || le "$(upper 10)" "$(elapsed "$t0")"; do sleep 0.1; done
[ "$(size_of "$W")" = 1280x960 ] && pass "--fullscreen: the whole screen" || fail "--fullscreen: $(size_of "$W")"
sleep 1
close_window "$W"
if wait_end full 5; then
  [ "$(status_of full)" = 0 ] && pass "closed by the window manager, status 0" || fail "closed: status $(status_of full)"
else
  fail "still running 5 s after its window was closed"
fi
for name in main full; do [ -s "$WORK/$name.err" ] && fail "$name: stderr: $(head -c 300 "$WORK/$name.err")"; done
finish
