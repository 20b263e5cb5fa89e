# SPDX-License-Identifier: GPL-2.0-or-later
# The show under the real XScreenSaver daemon, on a private 640 x 480 Xvfb: the daemon, run as
# an unprivileged user (it refuses to run hacks as root; as root this test makes the system
# user flagshow-saver for it), runs "flagshow --root" in its own window when told to blank, and
# the screen shows the show's cards pixel for pixel; told to unblank, the daemon stops the hack.
# The user has no ~/.xscreensaver: `flagshow --add-to-xscreensaver` makes it from the daemon's
# defaults with the show last among the programs, a second run changes nothing, and
# --remove-from-xscreensaver takes the show out again (the test only picks the show as the one
# hack and turns off the lock and the fades).
source "$(dirname "$0")/xvfb.bash"

for tool in xscreensaver xscreensaver-command; do
  command -v "$tool" >/dev/null || die "$tool is not installed"
done
BIN=$(readlink -f "$BIN")  # the entry names the program by its full path
USER_NAME=flagshow-saver
AS=()
if [ "$(id -u)" = 0 ]; then
  if ! id "$USER_NAME" >/dev/null 2>&1 && command -v useradd >/dev/null; then
    # Another run may make it at the same moment: only its being there counts.
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$USER_NAME" 2>/dev/null
  fi
  id "$USER_NAME" >/dev/null 2>&1 || skip "no user $USER_NAME to run the daemon as, and no useradd"
  AS=(runuser -u "$USER_NAME" --)
  chmod 711 "$WORK"
fi
# A build below a folder that user may not enter (a private temporary folder): a copy of the
# program in the test's own folder.
if ! "${AS[@]}" test -x "$BIN"; then
  cp "$BIN" "$WORK/flagshow" && cp "$(dirname "$BIN")/flagshow-cards" "$WORK/" && chmod 755 "$WORK/flagshow" &&
    BIN=$WORK/flagshow
fi
"${AS[@]}" test -x "$BIN" || skip "$USER_NAME cannot run $BIN"

start_xvfb 640x480
make_cards || finish
for c in $STILLS; do convert "$WORK/cards/$c.png" "$WORK/$c-1.png"; done

HOME_DIR=$WORK/home
mkdir -p "$HOME_DIR"
[ ${#AS[@]} = 0 ] || chown -R "$USER_NAME" "$HOME_DIR"
as_user() { "${AS[@]}" env HOME="$HOME_DIR" DISPLAY="$DISPLAY" "$@"; }
CONF=$HOME_DIR/.xscreensaver
[ -r /etc/X11/app-defaults/XScreenSaver ] || die "the daemon's defaults /etc/X11/app-defaults/XScreenSaver are missing"
as_user "$BIN" --add-to-xscreensaver >"$WORK/add.out" 2>&1 &&
  grep -qF "flagshow: made $CONF from the defaults in /etc/X11/app-defaults/XScreenSaver, with '$BIN --root'" \
    "$WORK/add.out" && pass "--add-to-xscreensaver: $(head -1 "$WORK/add.out")" ||
  fail "--add-to-xscreensaver: $(head -c 300 "$WORK/add.out")"
cp "$CONF" "$WORK/made"
as_user "$BIN" --add-to-xscreensaver >"$WORK/add.out" 2>&1 && cmp -s "$CONF" "$WORK/made" &&
  pass "a second run changes nothing: $(head -1 "$WORK/add.out")" ||
  fail "a second run: $(head -c 300 "$WORK/add.out"); the file $(cmp -s "$CONF" "$WORK/made" && echo kept || echo changed)"
# The programs, counted by their \n separators: the daemon's, then the show's last.
count_entries() { awk '/^programs:/ { p = 1 } p { n += gsub(/\\n/, "&") } p && !/\\$/ { exit } END { print n + 0 }' "$1"; }
entries=$(count_entries "$CONF")
tail_entry=$(awk '/^programs:/ { p = 1 } p && !/\\$/ { print; exit }' "$CONF")
[ "$entries" -gt 100 ] && [[ $tail_entry == *"$BIN --root"* ]] &&
  pass "the daemon's $((entries - 1)) programs, then the show's" ||
  fail "programs: $entries entries, the last: $tail_entry"
sed -i -E '/^(timeout|mode|selected|lock|splash|fade|unfade):/d' "$CONF"
printf 'timeout:\t0:01:00\nmode:\t\tone\nselected:\t%d\nlock:\t\tFalse\nsplash:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\n' \
  "$((entries - 1))" >>"$CONF"

as_user xscreensaver --no-splash --verbose >"$WORK/daemon.log" 2>&1 &
STARTED+=("$!")
t0=$(now)
until as_user xscreensaver-command -time >/dev/null 2>&1; do
  le "$(upper 10)" "$(elapsed "$t0")" && { fail "the daemon did not start: $(tail -c 300 "$WORK/daemon.log")"; finish; }
  sleep 0.1
done
as_user xscreensaver-command -activate >/dev/null

# The hack: the show, started by the daemon's helper.
hack=""
t0=$(now)
until [ -n "$hack" ] || le "$(upper 10)" "$(elapsed "$t0")"; do
  hack=$(pgrep -u "$(id -u "${USER_NAME}" 2>/dev/null || id -u)" -x -f "$BIN --root" | head -1)
  sleep 0.1
done
[ -n "$hack" ] && pass "the daemon runs the show (pid $hack)" ||
  { fail "the daemon ran no show: $(tail -c 400 "$WORK/daemon.log")"; finish; }
grep -q "XSCREENSAVER_WINDOW=" "/proc/$hack/environ" 2>/dev/null && pass "in the daemon's window (XSCREENSAVER_WINDOW)" ||
  fail "no XSCREENSAVER_WINDOW in the show's environment"

shot_root() { timeout -s KILL "$(upper 10)" import -window root "$1"; }
wait_card seen shot_root 1 "$STILLS" 30 && pass "the screen shows the $seen card, pixel for pixel" ||
  fail "the screen never showed one of the show's still cards"

t0=$(now)
as_user xscreensaver-command -deactivate >/dev/null
until [ ! -e "/proc/$hack" ] || le "$(upper 5)" "$(elapsed "$t0")"; do sleep 0.05; done
[ ! -e "/proc/$hack" ] && pass "unblanked: the daemon stopped the show within $(elapsed "$t0") s" ||
  fail "unblanked: the show still runs after $(elapsed "$t0") s"
as_user xscreensaver-command -exit >/dev/null 2>&1
as_user "$BIN" --remove-from-xscreensaver >"$WORK/remove.out" 2>&1 && ! grep -qF "$BIN --root" "$CONF" &&
  [ "$(count_entries "$CONF")" = "$((entries - 1))" ] &&
  pass "--remove-from-xscreensaver: $(head -1 "$WORK/remove.out")" ||
  fail "--remove-from-xscreensaver: $(head -c 300 "$WORK/remove.out"); $(grep -cF "$BIN --root" "$CONF") lines name it"
finish
