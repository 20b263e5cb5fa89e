# SPDX-License-Identifier: GPL-2.0-or-later
# Without a usable display the program says why in one line, then the graphics layer prints its
# failure line, and it exits with 255 without starting a window: with no display named (also
# when X11 alone is asked for), with a server that is not there, with an authority file that is
# a device, and with one that accepts the connection and never answers (given up after 5 s): a
# silent one on TCP, and a local Xvfb that is stopped; and a display that refuses the connection
# (a cookie it does not accept, none for it), named with the server's reason and the authority
# file. A closed pipe on stderr changes nothing but the lines.
source "$(dirname "$0")/xvfb.bash"

start_silent_display
# A server that checks cookies: the one in its own file only.
xauth -q -f "$WORK/server.auth" add :0 . "$(mcookie)" 2>/dev/null
XVFB_ARGS="-auth $WORK/server.auth" start_xvfb 800x600
GUARDED=$DISPLAY
STARTED+=("$XVFB_PID")
xauth -q -f "$WORK/wrong.auth" add "$GUARDED" . "$(mcookie)" 2>/dev/null
start_xvfb 800x600
FROZEN=$DISPLAY
kill -STOP "$XVFB_PID"
closed_pipe_on_fd7
failure="Graphics error: graphics not initialized (use 'initgraph')"
# label | DISPLAY (- for none) | stderr | the reason, as a pattern | seconds to exit, at most |
# more of the environment
CASES="
no display|-|file|no display was found*|2|
unreachable X server|:199|file|no X server is running at display :199|2|
X11 asked for, no DISPLAY|-|file|DISPLAY is not set|2|SDL_VIDEODRIVER=x11
an authority file that never ends|:199|file|the X authority file /dev/zero is not a regular file|2|XAUTHORITY=/dev/zero
silent display|$SILENT_DISPLAY|file|the display $SILENT_DISPLAY did not answer within 5 seconds|8|
stopped local server|$FROZEN|file|the display $FROZEN did not answer within 5 seconds|8|
a cookie the display refuses|$GUARDED|file|the display $GUARDED refused the connection: ?* (the cookie sent was from $WORK/wrong.auth)|2|XAUTHORITY=$WORK/wrong.auth
no cookie for the display|$GUARDED|file|the display $GUARDED refused the connection: ?* (there is no cookie for it in $WORK/none)|2|XAUTHORITY=$WORK/none
no display, stderr a closed pipe|-|pipe||2|
"
while IFS='|' read -r label display stderr reason limit more; do
  [ -z "$label" ] && continue
  vars=(-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER)
  [ "$display" != - ] && vars+=("DISPLAY=$display")
  [ -n "$more" ] && vars+=("$more")
  t0=$(now)
  if [ "$stderr" = pipe ]; then
    env "${vars[@]}" timeout "$(upper 15)" "$BIN" >"$WORK/out" 2>&7
  else
    env "${vars[@]}" timeout "$(upper 15)" "$BIN" >"$WORK/out" 2>"$WORK/err"
  fi
  status=$?
  took=$(elapsed "$t0")
  limit=$(upper "$limit")
  [ "$status" = 255 ] && le "$took" "$limit" && pass "$label: status 255 after $took s" ||
    fail "$label: status $status after $took s, expected 255 within $limit s"
  [ -s "$WORK/out" ] && fail "$label: wrote to stdout"
  [ "$stderr" = pipe ] && continue
  first=$(sed -n 1p "$WORK/err")
  # shellcheck disable=SC2053  # the reason is a pattern
  [[ $first == "flagshow: cannot open a window: "$reason ]] && [ "$(sed -n 2p "$WORK/err")" = "$failure" ] &&
    [ "$(wc -l <"$WORK/err")" = 2 ] && pass "$label: $first" ||
    fail "$label: stderr was: $(head -c 300 "$WORK/err")"
done <<<"$CASES"
kill -CONT "$XVFB_PID"
finish
