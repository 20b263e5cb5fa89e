# SPDX-License-Identifier: GPL-2.0-or-later
# Video drivers that show nothing count as no display: with SDL_VIDEODRIVER=dummy or offscreen the
# program says so in one line, the graphics layer prints its failure line, and it exits with 255
# at once. With a driver whose display is missing (Wayland without a compositor), the library's own
# messages come after our line, never before it.
source "$(dirname "$0")/xvfb.bash"

failure="Graphics error: graphics not initialized (use 'initgraph')"
# label | SDL_VIDEODRIVER | our line's reason, as a pattern | lines in all
CASES="
dummy driver|dummy|the video driver 'dummy' shows nothing|2
offscreen driver|offscreen|the video driver 'offscreen' shows nothing|2
wayland without a compositor|wayland|*|*
"
while IFS='|' read -r label driver reason lines; do
  [ -z "$label" ] && continue
  t0=$(now)
  env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR SDL_VIDEODRIVER="$driver" timeout 15 "$BIN" \
    >"$WORK/out" 2>"$WORK/err"
  status=$?
  took=$(elapsed "$t0")
  [ "$status" = 255 ] && le "$took" 5 && pass "$label: status 255 after $took s" ||
    fail "$label: status $status after $took s, expected 255 within 5 s"
  [ -s "$WORK/out" ] && fail "$label: wrote to stdout"
  first=$(sed -n 1p "$WORK/err")
  n=$(wc -l <"$WORK/err")
  # shellcheck disable=SC2053  # the reason and the count are patterns
  [[ $first == "flagshow: cannot open a window: "$reason ]] && [ "$(tail -n 1 "$WORK/err")" = "$failure" ] &&
    [[ $n == $lines ]] && pass "$label: $first ($n lines)" || fail "$label: stderr was: $(head -c 400 "$WORK/err")"
done <<<"$CASES"
finish
