#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# flagshow-record's command line: help and version, usage errors, failures that leave no file,
# the summary line, output that cannot be written, and what a terminal sees (signals:
# endings.sh).
# Usage: cli.sh PATH-TO-flagshow-record
set -u
rec=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
source "$(dirname "$0")/../lib.bash"

# Runs the recorder with "$@"; leaves the status in $rc and its output in $dir/out, $dir/err.
run() {
  "$rec" "$@" > "$dir/out" 2> "$dir/err" < /dev/null
  rc=$?
}
lines() { wc -l < "$1"; }
# What the folder holds, but the two output captures.
listing() { (cd "$dir" && find . -mindepth 1 ! -name out ! -name err | sort); }

run --version
[ "$rc" = 0 ] && [ "$(head -1 "$dir/out")" = "flagshow-record 1.0.0" ] && grep -q 'GPL version 2 or later' "$dir/out" &&
  [ ! -s "$dir/err" ] ||
  fail "--version: status $rc, '$(cat "$dir/out")'"
for h in --help -h; do
  run $h
  [ "$rc" = 0 ] && head -1 "$dir/out" | grep -q '^Usage: flagshow-record ' && [ ! -s "$dir/err" ] ||
    fail "$h: status $rc"
done

# Usage errors: status 2, a line naming the problem and the pointer to --help, nothing written.
mkdir "$dir/work"
cd "$dir/work" || exit 1
while IFS='|' read -r args want; do
  eval "run $args"
  if [ "$rc" != 2 ] || [ "$(lines "$dir/err")" != 2 ] || [ -s "$dir/out" ] ||
      ! grep -q "^flagshow-record: .*$want" "$dir/err" ||
      [ "$(sed -n 2p "$dir/err")" != "Try 'flagshow-record --help' for more information." ]; then
    fail "usage error [$args]: status $rc: $(cat "$dir/err")"
  fi
  [ -z "$(ls -A .)" ] || fail "usage error [$args] left $(ls -A .)"
done <<'CASES'
|missing OUTFILE
--bogus x.mp4|unknown option '--bogus'
--fps 0 x.mp4|--fps: '0' is not a whole number from 1 to 1000
--fps=1001 x.mp4|--fps: '1001'
--fps 6x x.mp4|--fps: '6x'
--scale 9 x.mp4|--scale: '9' is not a whole number from 1 to 8
--keys 1,x x.mp4|--keys: 'x' is not a time in seconds from 0 to 1000000
--until 1000001 x.mp4|--until: '1000001' is not a time in seconds above 0, at most 1000000
--keys -1 x.mp4|--keys: '-1'
--keys 1.0000000001 x.mp4|--keys: '1.0000000001'
--until 0 x.mp4|--until: '0'
--until 1e3 x.mp4|--until: '1e3'
a.mp4 b.mp4|unexpected argument 'b.mp4'
x.mp4 --fps|option '--fps' needs a value
CASES
cd "$dir" || exit 1

# Failures: one plain line, status 1 or 2, nothing left behind and an existing file untouched.
touch "$dir/plain"
mkdir "$dir/folder.mp4"
echo old > "$dir/keep.mp4"
before=$(listing)
while IFS='|' read -r status want args; do
  eval "run $args"
  if [ "$rc" != "$status" ] || [ "$(lines "$dir/err")" != 1 ] || [ -s "$dir/out" ] ||
      ! grep -q "^flagshow-record: .*$want" "$dir/err"; then
    fail "failure [$args]: status $rc: $(cat "$dir/err")"
  fi
  [ "$(listing)" = "$before" ] || fail "failure [$args] left: $(listing)"
done <<'CASES'
2|unknown video format|"$dir/x.avi"
2|unknown video format|"$dir/x"
2|unknown video format|"$dir/x.mp4.d/"
2|never ends|--keys 10.001 "$dir/keep.mp4"
2|never ends|--keys "" "$dir/x.mkv"
2|--constant-rate is for videos|--constant-rate "$dir/x.gif"
1|x.mkv: 1000000.000 s, 1000000000 frames at 1000 fps, about .* TB, but its folder has .* free|--keys "" --until 1000000 --fps 1000 --constant-rate "$dir/x.mkv"
1|cannot write /nonexistent-folder/x.mp4: No such file or directory|/nonexistent-folder/x.mp4
1|cannot write /proc/x.mp4: |/proc/x.mp4
1|cannot write .*/plain/x.mp4: Not a directory|"$dir/plain/x.mp4"
1|cannot write .*/folder.mp4: Is a directory|"$dir/folder.mp4"
CASES
[ "$(cat "$dir/keep.mp4")" = old ] || fail "a failed run changed an existing file"

# Memory that runs out (an address-space limit of 512 MB at --scale 8): our line names it first,
# the encoder's library's own words follow it, and nothing is left. (AddressSanitizer's shadow
# memory alone is larger than the limit.)
[ "${FLAGSHOW_SANITIZED:-0}" = 1 ] || for ext in webm mp4; do
  prlimit --as=536870912 "$rec" --scale 8 --until 1 "$dir/big.$ext" > "$dir/out" 2> "$dir/err" < /dev/null
  rc=$?
  [ "$rc" = 1 ] && head -1 "$dir/err" | grep -Eq "^flagshow-record: $dir/big.$ext: cannot (start the .* encoder .*|encode frame 0): out of memory$" ||
    fail "out of memory, .$ext: status $rc: $(cat "$dir/err")"
  [ "$(listing)" = "$before" ] || fail "out of memory, .$ext, left: $(listing)"
done

# Success: the one summary line on stdout, nothing on stderr (not a terminal), the video alone
# in its folder, made with the usual permissions. A key that never comes holds the prompt.
umask 022
for args in "--keys 10.001 --until 1 --fps 10|1.000 s, 10 frames" "--keys '' --until 10.5 --fps 2|10.500 s, 21 frames"; do
  IFS='|' read -r opts want <<< "$args"
  rm -f "$dir/ok.mp4"
  eval "run $opts \"\$dir/ok.mp4\""
  [ "$rc" = 0 ] && [ ! -s "$dir/err" ] && [ "$(lines "$dir/out")" = 1 ] ||
    fail "success [$opts]: status $rc, $(cat "$dir/err")"
  grep -Eq "^flagshow-record: wrote $dir/ok.mp4 \($want, [0-9.]+ (bytes|kB|MB)\) in [0-9.]+ s: drawing [0-9.]+ s, encoding [0-9.]+ s$" "$dir/out" ||
    fail "summary [$opts]: $(cat "$dir/out")"
  [ "$(listing)" = "$(printf '%s\n' "$before" ./ok.mp4 | sort)" ] || fail "success [$opts] left: $(listing)"
  [ "$(stat -c %a "$dir/ok.mp4")" = 644 ] || fail "mode $(stat -c %a "$dir/ok.mp4")"
done
rm -f "$dir/ok.mp4"

# A video that replaces another user's, of mode 600, keeps that mode and owner (root may set them).
if [ "$(id -u)" = 0 ]; then
  echo old > "$dir/theirs.mp4"
  chown nobody:nogroup "$dir/theirs.mp4" && chmod 600 "$dir/theirs.mp4"
  run --keys 10.001 --until 1 --fps 10 "$dir/theirs.mp4"
  [ "$rc" = 0 ] && [ "$(stat -c '%a %U:%G' "$dir/theirs.mp4")" = "600 nobody:nogroup" ] &&
    [ "$(stat -c %s "$dir/theirs.mp4")" -gt 4 ] ||
    fail "replaced video: status $rc, $(stat -c '%a %U:%G' "$dir/theirs.mp4")"
  rm -f "$dir/theirs.mp4"
fi

# Output that cannot be written: status 1 and a line on stderr, never a death by SIGPIPE; the
# video itself is complete.
for args in "--help" "--version" "--keys 10.001 --until 1 --fps 10 $dir/full.mp4"; do
  # shellcheck disable=SC2086
  "$rec" $args > /dev/full 2> "$dir/err"
  rc=$?
  [ "$rc" = 1 ] && grep -q "^flagshow-record: cannot write to standard output: No space left on device$" "$dir/err" ||
    fail "[$args] to /dev/full: status $rc, $(cat "$dir/err")"
done
[ -s "$dir/full.mp4" ] || fail "no video when the summary could not be written"
rm -f "$dir/full.mp4"
"$rec" --keys 10.001 --until 1 --fps 10 "$dir/pipe.mp4" 2> "$dir/err" | true
rc=${PIPESTATUS[0]}
[ "$rc" = 1 ] && grep -q "cannot write to standard output: Broken pipe" "$dir/err" ||
  fail "summary to a closed pipe: status $rc, $(cat "$dir/err")"
rm -f "$dir/pipe.mp4"

# 65,000 keys, the most one argument holds, are taken (the benchmark times them).
keys=$(printf '1,%.0s' $(seq 64999))1
run --keys "$keys" --until 1 --fps 10 "$dir/keys.mkv"
[ "$rc" = 0 ] || fail "65,000 keys: status $rc, $(cat "$dir/err")"
rm -f "$dir/keys.mkv"

# On a terminal, what is coming, then a progress bar on stderr, cleared before the summary.
script -qec "'$rec' --keys 10.001 --until 2 --fps 10 '$dir/tty.mkv'" /dev/null < /dev/null > "$dir/out" 2>&1
rc=$?
[ "$rc" = 0 ] || fail "on a terminal: status $rc"
grep -Eq "^flagshow-record: writing $dir/tty.mkv: 2.000 s, 20 frames at 10 fps, about [0-9.]+ (kB|MB)"$'\r'"?$" "$dir/out" ||
  fail "no word of what is coming: $(cat -v "$dir/out")"
grep -q '100%  2.0 of 2.0 s' "$dir/out" || fail "no progress bar: $(od -c "$dir/out" | head -5)"
grep -qF $'\r\e[Kflagshow-record: wrote ' "$dir/out" || fail "summary after the bar: $(cat -v "$dir/out")"

finish
