# Without a display the program prints the graphics layer's one message and exits with 255,
# at once and without starting a window.
source "$(dirname "$0")/xvfb.bash"

expected="Graphics error: graphics not initialized (use 'initgraph')"
for case in "no display:" "unreachable X server:DISPLAY=:199"; do
  label=${case%%:*}
  display=${case#*:}
  t0=$(now)
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER $display timeout 10 "$BIN" >"$WORK/out" 2>"$WORK/err"
  status=$?
  [ "$status" = 255 ] && pass "$label: status 255" || fail "$label: status $status, expected 255"
  [ "$(cat "$WORK/err")" = "$expected" ] && pass "$label: the one message" ||
    fail "$label: stderr was: $(head -c 300 "$WORK/err")"
  [ -s "$WORK/out" ] && fail "$label: wrote to stdout"
  le "$(elapsed "$t0")" 2 || fail "$label: took $(elapsed "$t0") s"
done
finish
