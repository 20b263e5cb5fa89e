# SPDX-License-Identifier: GPL-2.0-or-later
# flagshow.scr under Wine: /s over the whole screen, its key wait answered by itself, the cards
# pixel for pixel at the screen's 2 x 640 x 480; a mouse move of a few pixels leaves it running,
# one of more ends it with status 0, as a key and a click do. /p runs in the window it is given
# (what it draws there Wine does not show) and ends when that window goes. /c's dialog keeps the
# whole-multiple switch in the user's registry, and /s then draws whole multiples only, centred
# on black.
source "$(dirname "$0")/wine.bash"
make_cards
new_prefix
start_xvfb 1280x960
start_wm

xdotool mousemove 40 40
start_probe 1280x960 title flag-01-india caption-01-india
launch saver "$FOLDER/flagshow.scr" /s
W=$(wine_window) || die "no window: $(head -c 300 "$WORK/saver.err")"
[ "$(size_of "$W")" = 1280x960 ] && [ "$(place_of "$W")" = 0,0 ] && pass "/s: over the whole screen" ||
  fail "/s: a window of $(size_of "$W") at $(place_of "$W")"
# No key: the dots (10 s), the wave, the title and India's flag follow by themselves.
if wait_event "caption-01-india on" 45; then
  pass "the key wait answered itself: the title, India's flag and its caption followed"
  for card in title flag-01-india caption-01-india; do
    [ -n "$(event "$card on")" ] && pass "$card: every pixel, at 2 x on the 1280x960 screen" || fail "$card: never whole"
  done
  lasted "India's flag" 3 "flag-01-india on" "flag-01-india off"
else
  fail "no caption after India's flag ($(tail -3 "$WORK/events" | tr '\n' ' '))"
fi
xdotool mousemove 43 42
sleep 1
ended saver && fail "a move of 3 pixels ended it" || pass "a move of 3 pixels leaves it running"
xdotool mousemove 140 140
if wait_end saver 5; then
  [ "$(status_of saver)" = 0 ] && pass "a move of 100 pixels ends it, status 0" || fail "moved: status $(status_of saver)"
else
  fail "still running 5 s after a move of 100 pixels"
fi

# A key, a click.
for how in key click; do
  launch "$how" "$FOLDER/flagshow.scr" /s
  W=$(wine_window) || { fail "$how: no window"; continue; }
  sleep 1
  if [ "$how" = key ]; then press "$W" space; else xdotool click 1; fi
  if wait_end "$how" 5; then
    [ "$(status_of "$how")" = 0 ] && pass "a $how ends it, status 0" || fail "$how: status $(status_of "$how")"
  else
    fail "still running 5 s after a $how"
  fi
done

# /p: the show in a child window of the preview's (a stand-in for Screen Saver Settings'), at its
# size, until that window goes.
if [ -x "${FLAGSHOW_PREVIEW_HOST:-}" ]; then
  launch host "$FLAGSHOW_PREVIEW_HOST"
  t0=$(now)
  until [ -s "$WORK/host.out" ] || le "$(upper 20)" "$(elapsed "$t0")"; do sleep 0.1; done
  hwnd=$(tr -d '\r\n' <"$WORK/host.out")
  H=$(xdotool search --onlyvisible --name '^preview host$' 2>/dev/null | head -1)
  if [ -n "$hwnd" ] && [ -n "$H" ]; then
    launch preview "$FOLDER/flagshow.scr" /p "$hwnd"
    # What it draws is not seen here: Wine puts nothing a process draws in a child window of
    # another process's window on the screen (the host's X window stays white, with no child).
    sleep 2
    ended preview && fail "/p: ended by itself (status $(status_of preview)): $(head -c 300 "$WORK/preview.err")" ||
      pass "/p: runs in the preview's window"
    close_window "$H"
    if wait_end preview 5; then
      [ "$(status_of preview)" = 0 ] && pass "/p: ends with status 0 when the preview's window goes" ||
        fail "/p: status $(status_of preview) when the preview's window went"
    else
      fail "/p: still running 5 s after the preview's window went"
    fi
  else
    fail "/p: no preview window to draw in (handle '${hwnd}', X window '${H}')"
  fi
else
  fail "no preview_host.exe at '${FLAGSHOW_PREVIEW_HOST:-}' (FLAGSHOW_PREVIEW_HOST)"
fi
err=$(wine "$FOLDER/flagshow.scr" /p 12345 2>&1 >/dev/null)
status=$?
[ $status = 255 ] && [[ "$err" == "flagshow: cannot open a window: there is no window 12345 to draw the preview in"* ]] &&
  pass "/p with a handle that is no window: its line, status 255" || fail "/p 12345: status $status, stderr: ${err:0:200}"

# /c: the switch on, kept in HKEY_CURRENT_USER.
launch settings "$FOLDER/flagshow.scr" /c
t0=$(now)
until D=$(xdotool search --onlyvisible --name '^flagshow screensaver$' 2>/dev/null | head -1) && [ -n "$D" ]; do
  le "$(upper 20)" "$(elapsed "$t0")" && die "no settings dialog"
  sleep 0.1
done
press "$D" space Return
if wait_end settings 5; then
  [ "$(status_of settings)" = 0 ] && pass "/c: the dialog's OK, status 0" || fail "/c: status $(status_of settings)"
else
  fail "/c: the dialog still open 5 s after Space and Enter"
fi
wine reg query 'HKCU\Software\flagshow' /v IntegerScale 2>/dev/null | tr -d '\r' | grep -q 'REG_DWORD.*0x1$' &&
  pass "/c: IntegerScale 1 in HKCU\\Software\\flagshow" || fail "/c: the setting is not in the registry"

# On a 1600 x 1200 screen, whole multiples only: 2 x, centred, black around. Wine's desktop is
# bound to the display it started on, so the prefix's processes end before the server changes.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
stop_xvfb
start_xvfb 1600x1200
start_wm
xdotool mousemove 40 40
start_probe 1600x1200 title@1280x960+160+120
launch whole "$FOLDER/flagshow.scr" /s
wait_event "title on" 40 && pass "with the switch on: the title at 2 x, centred on black, on a 1600x1200 screen" ||
  fail "with the switch on: no title at 2 x centred ($(tail -3 "$WORK/events" | tr '\n' ' '))"
xdotool mousemove 140 140
wait_end whole 5 && [ "$(status_of whole)" = 0 ] || fail "the last saver did not end with status 0 on a move"
for name in saver key click preview settings whole; do [ -s "$WORK/$name.err" ] && fail "$name: stderr: $(head -c 300 "$WORK/$name.err")"; done
finish
