# SPDX-License-Identifier: GPL-2.0-or-later
# Helpers for the Windows programs' tests under Wine: the window tests' private Xvfb and openbox
# (tests/window/xvfb.bash), a Wine prefix of the test's own, the programs started under Wine, and
# a probe that says when each card came on the window and went (probe.py). Sourced by the *.sh
# scripts here; each is run as `bash script.sh FOLDER`, FOLDER holding flagshow.exe and
# flagshow.scr, with
#   FLAGSHOW_WINE_PREFIX  a prefix wineboot made (mk/windows.mk's), copied for each test
#   FLAGSHOW_CARDS        the native flagshow-cards, whose cards the windows are compared with
FOLDER=${1:?usage: bash $0 FOLDER}
source "$(dirname "${BASH_SOURCE[0]}")/../window/xvfb.bash" "$FOLDER/flagshow.exe"
# The programs run under Wine: xvfb.bash's launch starts "$BIN PROGRAM ARGS...".
BIN=wine
export WINEDEBUG=-all
unset WINEARCH WINEDLLPATH
# Nothing of Wine's outside the test's folders: no menu entries, icons or file types written into
# the desktop's folders for what an installer puts in the Start menu.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
mkdir -p "$HOME"

wine_cleanup() {
  # Every process of the prefix, before the server and the folders go.
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] && timeout 20 wineserver -k 2>/dev/null
  [ -n "${WINEPREFIX:-}" ] && timeout 20 wineserver -w 2>/dev/null
  cleanup
  [ -n "${WINEPREFIX:-}" ] && rm -rf "$WINEPREFIX"
}
trap wine_cleanup EXIT

for tool in wine wineserver; do
  command -v "$tool" >/dev/null || die "$tool is not installed"
done

# A prefix of this test's own, beside the one it is copied from (the build folder): the
# libraries and programs, which Wine never writes, linked; the registry and every smaller file
# copied.
new_prefix() {
  local template=${FLAGSHOW_WINE_PREFIX:-}
  [ -s "$template/system.reg" ] || die "no Wine prefix at '$template' (make windows-wine makes it)"
  export WINEPREFIX
  WINEPREFIX=$(mktemp -d "$(dirname "$template")/wine-test.XXXXXX") || die "no folder for a prefix"
  cp -al "$template/." "$WINEPREFIX/" || die "could not copy the prefix $template"
  find "$WINEPREFIX" -type f \( -size -64k -o -name '*.reg' \) -links +1 \
    -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} + ||
    die "could not copy the prefix's files"
}

# The cards flagshow-cards draws, in $WORK/cards.
make_cards() {
  [ -x "${FLAGSHOW_CARDS:-}" ] || die "no flagshow-cards at '${FLAGSHOW_CARDS:-}' (FLAGSHOW_CARDS)"
  mkdir -p "$WORK/cards" && "$FLAGSHOW_CARDS" "$WORK/cards" >/dev/null 2>&1 || die "$FLAGSHOW_CARDS drew no cards"
}

# The window named flagshow on the display (one program at a time here); waits up to $1 s.
wine_window() {
  local w t0 limit
  t0=$(now) limit=$(upper "${1:-20}")
  while :; do
    w=$(xdotool search --onlyvisible --name '^flagshow$' 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    le "$limit" "$(elapsed "$t0")" && return 1
    sleep 0.05
  done
}

# Window $1's size, as WxH, and place, as X,Y.
size_of() { xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Geometry/ { print $2 }'; }
place_of() { xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Position/ { print $2 }'; }

# Types keys (xdotool key names) into window $1 once it is active: Wine takes them by XTEST.
press() {
  local w=$1
  shift
  xdotool windowactivate --sync "$w" >/dev/null 2>&1 || xdotool windowfocus --sync "$w"
  xdotool key --delay 30 "$@"
}

# Starts the probe on the window named flagshow (once it has the size $1, WxH) with the cards
# $2... (names in $WORK/cards, each with @WxH+X+Y for that size and place on black); its events
# go to $WORK/events. Waits until it is ready to watch.
start_probe() {
  local size=$1 i cards=()
  shift
  for i in "$@"; do cards+=("$WORK/cards/${i%%@*}.png${i#"${i%%@*}"}"); done
  : >"$WORK/events"
  python3 "$HERE/../windows/probe.py" "$WORK/events" "$size" "${cards[@]}" 2>"$WORK/probe.err" &
  STARTED+=("$!")
  for i in $(seq 600); do grep -q '^ready' "$WORK/events" && return 0; sleep 0.05; done
  die "the probe did not start: $(head -c 300 "$WORK/probe.err")"
}

# The instant of the probe's event "$1" ("title on", "first", "gone"); empty until it came.
event() { awk -v e="$1" '{ t = $NF; $NF = ""; sub(/ $/, "") } $0 == e { print t; exit }' "$WORK/events"; }
# Waits up to $2 s (times SLACK) for event $1; false if it did not come.
wait_event() {
  local t0 limit
  t0=$(now) limit=$(upper "$2")
  until [ -n "$(event "$1")" ]; do
    le "$limit" "$(elapsed "$t0")" && return 1
    sleep 0.05
  done
}

# Checks that what $1 names lasted $2 s on the window: from the probe's event $3 to its event $4,
# within one refresh (1/60 s, Wine's) and the probe's own few milliseconds either way. On the
# refreshes' grid a pause lasts its length rounded up to whole refreshes; a picture put on the
# window late (a busy machine) shortens the one before it as much as it lengthens its own.
lasted() {
  local what=$1 nominal=$2 from to took
  from=$(event "$3") to=$(event "$4")
  if [ -z "$from" ] || [ -z "$to" ]; then
    fail "$what: not seen whole on the window ($3: ${from:-never}, $4: ${to:-never})"
    return
  fi
  took=$(awk -v a="$from" -v b="$to" 'BEGIN { printf "%.4f", b - a }')
  awk -v t="$took" -v n="$nominal" 'BEGIN { d = t - n; exit !(d >= -1 / 60 - 0.005 && d <= 1 / 60 + 0.005) }' &&
    pass "$what: on the window for $took s (nominal $nominal s)" ||
    fail "$what: on the window for $took s, not within one refresh of $nominal s"
}
