# SPDX-License-Identifier: GPL-2.0-or-later
# The installer under Wine, silently: msiexec /i puts the program under Program Files, its
# Start-menu entry and the screensaver in System32 (which runs from there, its fonts built in:
# the title at 2 x, pixel for pixel), and msiexec /x takes every file, folder and registry key
# away again. The second argument is the .msi.
source "$(dirname "$0")/wine.bash"
MSI=${2:?usage: bash $0 FOLDER MSI}
make_cards
new_prefix
start_xvfb 1280x960
start_wm

listing() { (cd "$WINEPREFIX/drive_c" && find . | sort); }
# Windows Installer's own folder, which it makes at its first install and keeps.
listing | grep -v '^\./windows/Installer$' >"$WORK/before"
wine msiexec /i "$(winepath -w "$MSI")" /qn
status=$?
[ $status = 0 ] && pass "msiexec /i /qn: status 0" || die "msiexec /i /qn: status $status"
pf="$WINEPREFIX/drive_c/Program Files/flagshow"
for f in "$pf/flagshow.exe" "$pf/LICENSE.txt" "$pf/NOTICE.txt" "$pf/README.txt" \
  "$WINEPREFIX/drive_c/windows/system32/flagshow.scr"; do
  [ -s "$f" ] && pass "installed: ${f#"$WINEPREFIX/drive_c/"}" || fail "not installed: ${f#"$WINEPREFIX/drive_c/"}"
done
# The Start menu of all users (Wine puts it in the installing user's).
lnk=$(listing | grep -i '/Start Menu/Programs/flagshow\.lnk$')
[ -n "$lnk" ] && pass "a Start-menu entry: ${lnk#./}" || fail "no Start-menu entry"
out=$(wine 'C:\Program Files\flagshow\flagshow.exe' --version 2>/dev/null | tr -d '\r' | head -1)
[ "$out" = "flagshow 1.0.0" ] && pass "the installed program runs: $out" || fail "the installed program says '$out'"

# The screensaver as Screen Saver Settings starts it, from System32.
xdotool mousemove 40 40
start_probe 1280x960 title
launch saver 'C:\windows\system32\flagshow.scr' /s
wait_event "title on" 40 && pass "the installed screensaver runs from System32: the title, every pixel" ||
  fail "the installed screensaver showed no title ($(tail -3 "$WORK/events" | tr '\n' ' '))"
xdotool mousemove 140 140
wait_end saver 5 && [ "$(status_of saver)" = 0 ] || fail "the installed screensaver did not end with status 0"

wine msiexec /x "$(winepath -w "$MSI")" /qn
status=$?
[ $status = 0 ] && pass "msiexec /x /qn: status 0" || fail "msiexec /x /qn: status $status"
listing | grep -v '^\./windows/Installer$' >"$WORK/after"
left=$(diff "$WORK/before" "$WORK/after")
[ -z "$left" ] && pass "uninstalled: every file and folder it made is gone" || fail "left behind: $(head -c 400 <<<"$left")"
# The registry, as the server writes it out once the prefix's programs are done.
wineserver -w
if grep -i -q flagshow "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg"; then
  fail "left in the registry: $(grep -i -h flagshow "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" | head -c 400)"
else
  pass "uninstalled: nothing of it in the registry"
fi
finish
