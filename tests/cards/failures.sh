#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# flagshow-cards under hostile folders, fonts and failures. Usage: failures.sh FLAGSHOW_CARDS SHIM.so
#
# Each case runs the tool in a sandbox (the output folder OUT plus files beside it) and checks
# its exit status, its message, its time to exit, that every card in OUT is a complete PNG with
# no temporary file left, and that nothing outside OUT changed. With CARDS_OBSERVE=1 it only
# prints what each case did (status, seconds, first stderr line), for comparing builds.
set -u
CARDS=$(realpath "$1")
SHIM=$(realpath "$2")
OBSERVE=${CARDS_OBSERVE:-0}
ROOT=$(mktemp -d "${TMPDIR:-/tmp}/flagshow-cards-test.XXXXXX")
MOUNTED=()
cleanup() {
  for m in "${MOUNTED[@]}"; do umount "$m" 2>/dev/null; done
  chmod -R u+w "$ROOT" 2>/dev/null
  rm -rf "$ROOT"
}
trap cleanup EXIT
source "$(dirname "$0")/../lib.bash"

check() {  # check CONDITION-DESCRIPTION COMMAND...
  local what=$1
  shift
  [ "$OBSERVE" = 1 ] && return 0
  "$@" || fail "[$CASE] $what"
}

# A fresh sandbox: $T with an empty OUT=$T/out and a victim file beside it.
sandbox() {
  CASE=$1
  T=$ROOT/$CASE
  OUT=$T/out
  mkdir -p "$OUT"
  echo "precious" >"$T/victim.txt"
}
snapshot() {  # everything in $T outside OUT: names, types, sizes and contents
  (cd "$T" && find . -path ./out -prune -o -printf '%p %y %s\n' | sort &&
    find . -path ./out -prune -o -type f -exec md5sum {} + | sort)
}

# run [ENV=VALUE...] -- ARGS...: runs the tool with a 20 s limit; sets STATUS, SECS, ERR, STDOUT.
run() {
  local envs=()
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  BEFORE=$(snapshot)
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$T" && env "${envs[@]}" timeout -s KILL 20 "$CARDS" "$@" >"$T.stdout" 2>"$T.stderr")
  STATUS=$?
  t1=$(date +%s.%N)
  SECS=$(since "$t0" "$t1")
  ERR=$(cat "$T.stderr")
  STDOUT=$(cat "$T.stdout")
  report
}
since() {  # seconds from $1 to $2 (or now), both from date +%s.%N
  awk -v a="$1" -v b="${2:-$(date +%s.%N)}" 'BEGIN { printf "%.3f", b - a }'
}
report() {
  printf '%-22s status %3s  %6.3f s  %s\n' "$CASE" "$STATUS" "$SECS" "$(head -n1 <<<"$ERR")"
}

# Every card in OUT is a whole PNG (a regular file ending in the IEND chunk; a directory in the
# way is left alone), and no temporary (hidden) file is left.
cards_whole() {
  python3 - "$OUT" <<'PY'
import os, sys
out, bad = sys.argv[1], []
for name in sorted(os.listdir(out)) if os.path.isdir(out) else []:
    path = os.path.join(out, name)
    if name.startswith("."):
        bad.append("temporary file left: " + name)
    elif name.endswith(".png") and not os.path.isdir(path):
        with open(path, "rb") if os.path.isfile(path) and not os.path.islink(path) else open(os.devnull, "rb") as f:
            f.seek(0, 2)
            size = f.tell()
            f.seek(max(size - 8, 0))
            if os.path.islink(path) or f.read() != b"IEND\xaeB`\x82":
                bad.append("not a whole PNG: " + name)
for b in bad[:5]:
    print("  " + b, file=sys.stderr)
sys.exit(1 if bad else 0)
PY
}
outside_unchanged() { [ "$(snapshot)" = "$BEFORE" ]; }
card_count() { ls "$OUT" | grep -c '\.png$'; }
same_card() { [ -f "$OUT/$1" ] && [ ! -L "$OUT/$1" ] && cmp -s "$OUT/$1" "$REFERENCE/$1"; }  # never opens a FIFO
has_line() { grep -qxF -- "$1" <<<"$ERR"; }
quick() { awk -v s="$SECS" -v limit="$1" 'BEGIN { exit !(s < limit) }'; }

# The common checks after a run that must succeed with all 79 cards.
complete_run() {
  check "status 0 (got $STATUS)" [ "$STATUS" = 0 ]
  check "79 cards (got $(card_count))" [ "$(card_count)" = 79 ]
  check "summary" [ "$STDOUT" = "flagshow-cards: wrote 79 cards to out" ]
  check "cards whole" cards_whole
  check "nothing outside out changed" outside_unchanged
  check "quick (${SECS}s)" quick 10
}

# Output streams in the order they are opened: flag-10-israel.png is the 21st card written.
ISRAEL=21
REFERENCE=$ROOT/reference
mkdir -p "$REFERENCE" && "$CARDS" "$REFERENCE" >/dev/null 2>&1 || die "the reference run failed"

# --- Fonts ----------------------------------------------------------------------------------------
fonts_dir() {  # the real fonts, copied beside OUT
  mkdir -p "$T/fonts"
  cp /usr/share/hershey-fonts/{futural,timesr,timesrb}.jhf "$T/fonts/"
}
warning() { echo "flagshow: cannot use font /usr/share/hershey-fonts/$1.jhf: $2, using the built-in font"; }
shim_fonts() { echo "LD_PRELOAD=$SHIM" "SHIM_FONTS=$T/fonts"; }

sandbox font-too-many-lines
fonts_dir
for i in 1 2 3; do cat /usr/share/hershey-fonts/futural.jhf; done >"$T/fonts/futural.jhf"
run $(shim_fonts) -- out
complete_run
check "warning" has_line "$(warning futural "more than 224 glyph lines")"
check "one line" [ "$(wc -l <"$T.stderr")" = 1 ]

sandbox font-missing
mkdir -p "$T/fonts"
run $(shim_fonts) -- out
complete_run
for f in futural timesr timesrb; do check "warning $f" has_line "$(warning $f "No such file or directory")"; done
check "three lines" [ "$(wc -l <"$T.stderr")" = 3 ]

sandbox font-fifo
fonts_dir
rm "$T/fonts/timesr.jhf" && mkfifo "$T/fonts/timesr.jhf"
run $(shim_fonts) -- out
complete_run
check "warning" has_line "$(warning timesr "not a regular file")"

sandbox font-directory
fonts_dir
rm "$T/fonts/timesrb.jhf" && mkdir "$T/fonts/timesrb.jhf"
run $(shim_fonts) -- out
complete_run
check "warning" has_line "$(warning timesrb "not a regular file")"

# --- Links and FIFOs at card names ------------------------------------------------------------------
sandbox links-at-card-names
ln -s ../victim.txt "$OUT/title.png"
ln -s ../made-outside.png "$OUT/closing.png"
run -- out
complete_run
check "victim intact" [ "$(cat "$T/victim.txt")" = precious ]
check "nothing made outside" [ ! -e "$T/made-outside.png" ]
check "links replaced by cards" same_card title.png

sandbox fifo-at-card-name
mkfifo "$OUT/dedication.png"
run -- out
complete_run
check "card replaces the FIFO" same_card dedication.png

# --- Interrupted re-exports ---------------------------------------------------------------------------
# Twenty runs over a full set of cards, each stopped by SIGTERM or SIGINT at a different moment:
# every card stays whole and equal to the reference, no temporary file is left, and the tool ends
# promptly after the signal (by the signal, or with 0 if it had already finished).
sandbox interrupted
cp "$REFERENCE"/*.png "$OUT"
BEFORE=$(snapshot)
worst=0
bad_status=""
broken=0
for i in $(seq 1 20); do
  sig=$([ $((i % 2)) = 0 ] && echo INT || echo TERM)
  # A background job of a script starts with SIGINT ignored; give it the default action back.
  env --default-signal=INT "$CARDS" "$OUT" >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '0.%03d' $((i * 13)))"
  t0=$(date +%s.%N)
  kill -s "$sig" "$pid" 2>/dev/null
  wait "$pid"
  st=$?
  t1=$(date +%s.%N)
  secs=$(since "$t0" "$t1")
  worst=$(awk -v a="$secs" -v b="$worst" 'BEGIN { print (a > b ? a : b) }')
  want=$([ "$sig" = INT ] && echo 130 || echo 143)
  [ "$st" = "$want" ] || [ "$st" = 0 ] || bad_status="$bad_status $sig:$st"
  for f in "$REFERENCE"/*.png; do
    same_card "$(basename "$f")" || broken=$((broken + 1))
  done
  cards_whole 2>/dev/null || broken=$((broken + 1))
done
STATUS="${bad_status:-ok}" SECS=$worst ERR="$broken broken or missing cards in 20 runs"
report
check "statuses:$bad_status" [ -z "$bad_status" ]
check "$broken broken cards" [ "$broken" = 0 ]
check "no temporary files" cards_whole
check "nothing outside out changed" outside_unchanged
SECS=$worst
# A whole run takes about 0.2 s, so this catches a run that hangs on a signal; on a machine busy
# with twice as many jobs as cores, the syncs alone have taken a second.
check "ends within 3 s of the signal (worst ${worst}s)" quick 3

# SIGINT ignored when the tool starts (as in a background job of a script) stays ignored.
sandbox inherited-ignored-sigint
BEFORE=$(snapshot)
(trap '' INT && exec "$CARDS" "$OUT" >/dev/null 2>&1) &
pid=$!
sleep 0.05
kill -s INT "$pid" 2>/dev/null
t0=$(date +%s.%N)
wait "$pid"
STATUS=$? SECS=$(since "$t0") ERR=""
report
check "status 0 (got $STATUS)" [ "$STATUS" = 0 ]
check "79 cards" [ "$(card_count)" = 79 ]
check "cards whole" cards_whole

# Ended mid-write, by signals that end a process by default and by kill -9, with unnamed files
# and with the named temporary file of a file system without them: OUT holds the old cards and
# nothing else. The shim holds the tool for 3 s in its first write of a card; the signal comes
# then. SIGPIPE is ignored by the tool, which then finishes. kill -9 can only be survived by an
# unnamed file.
same_as_reference() {
  [ "$(ls -A "$OUT")" = "$(ls -A "$REFERENCE")" ] || return 1
  local f
  for f in "$REFERENCE"/*.png; do same_card "$(basename "$f")" || return 1; done
}
for mode in unnamed named; do
  for sig in QUIT USR1 ALRM XCPU PIPE KILL; do
    [ "$mode:$sig" = named:KILL ] && continue
    sandbox "mid-write-$mode-$sig"
    cp "$REFERENCE"/*.png "$OUT"
    BEFORE=$(snapshot)
    envs=(LD_PRELOAD="$SHIM" SHIM_STALL=$ISRAEL SHIM_STALL_MARK="$T/stalled")
    [ "$mode" = named ] && envs+=(SHIM_NO_TMPFILE=1)
    # A background job of a script starts with SIGINT and SIGQUIT ignored: give QUIT its default.
    env --default-signal=QUIT "${envs[@]}" "$CARDS" "$OUT" >/dev/null 2>"$T.stderr" &
    pid=$!
    for _ in $(seq 500); do [ -e "$T/stalled" ] && break; sleep 0.01; done
    rm -f "$T/stalled"
    t0=$(date +%s.%N)
    kill -s "$sig" "$pid"
    wait "$pid" 2>/dev/null
    STATUS=$? SECS=$(since "$t0") ERR=$(cat "$T.stderr")
    report
    want=$((128 + $(kill -l "$sig")))
    [ "$sig" = PIPE ] && want=0
    check "status $want (got $STATUS)" [ "$STATUS" = "$want" ]
    check "the old cards alone: $(ls -A "$OUT" | grep -v '^[cdft][a-z0-9-]*\.png$' | head -3)" same_as_reference
    check "nothing outside out changed" outside_unchanged
  done
done

# --- Write failures ------------------------------------------------------------------------------------
# Over an existing set of cards: the failing card keeps its old content, the earlier ones are whole.
failed_run() {  # failed_run CARD REASON
  check "status 1 (got $STATUS)" [ "$STATUS" = 1 ]
  check "message" has_line "flagshow-cards: cannot write out/$1: $2"
  check "old card intact" same_card "$1"
  check "cards whole" cards_whole
  check "nothing outside out changed" outside_unchanged
  check "quick (${SECS}s)" quick 10
}

sandbox full-disk-injected
cp "$REFERENCE"/*.png "$OUT"
run LD_PRELOAD="$SHIM" SHIM_ENOSPC=$ISRAEL -- out
failed_run flag-10-israel.png "No space left on device"

sandbox eio-at-close
cp "$REFERENCE"/*.png "$OUT"
run LD_PRELOAD="$SHIM" SHIM_EIO_AT_CLOSE=$ISRAEL -- out
failed_run flag-10-israel.png "Input/output error"

sandbox full-disk-tmpfs
if mount -t tmpfs -o size=120k flagshow-test "$OUT" 2>/dev/null; then
  MOUNTED+=("$OUT")
  run -- out
  check "status 1 (got $STATUS)" [ "$STATUS" = 1 ]
  check "message" grep -qE '^flagshow-cards: cannot write out/[a-z0-9-]+\.png: No space left on device$' <<<"$ERR"
  check "cards whole" cards_whole
  check "nothing outside out changed" outside_unchanged
  check "quick (${SECS}s)" quick 10
else
  skip_part "full-disk-tmpfs: cannot mount a tmpfs here"
fi

sandbox summary-to-dev-full
BEFORE=$(snapshot)
t0=$(date +%s.%N)
(cd "$T" && timeout -s KILL 20 "$CARDS" out >/dev/full 2>"$T.stderr")
STATUS=$? SECS=$(since "$t0") ERR=$(cat "$T.stderr")
report
check "status 1 (got $STATUS)" [ "$STATUS" = 1 ]
check "message" has_line "flagshow-cards: cannot write to standard output: No space left on device"
check "cards whole" cards_whole

(cd "$T" && "$CARDS" --help >/dev/full 2>"$T.stderr")
STATUS=$? ERR=$(cat "$T.stderr")
check "--help to /dev/full: status 1 (got $STATUS)" [ "$STATUS" = 1 ]
check "--help to /dev/full: message" has_line "flagshow-cards: cannot write to standard output: No space left on device"

# Both ends of a pipe closed: the summary fails with EPIPE, and its message cannot be written.
sandbox broken-pipes
BEFORE=$(snapshot)
t0=$(date +%s.%N)
STATUS=$(cd "$T" && python3 -c '
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
print(subprocess.run([sys.argv[1], "out"], stdout=w, stderr=w, timeout=20).returncode)' "$CARDS")
SECS=$(since "$t0") ERR=""
report
check "status 1, not a SIGPIPE death (got $STATUS)" [ "$STATUS" = 1 ]
check "cards whole" cards_whole

# --- Options and folders ---------------------------------------------------------------------------
sandbox options
run -- --version
check "--version" [ "$STATUS:$(head -n1 <<<"$STDOUT")" = "0:flagshow-cards 1.0.0" ]
check "--version names the licence" grep -q "GPL version 2 or later" <<<"$STDOUT"
run -- --help
check "--help" [ "$STATUS:$(head -n1 <<<"$STDOUT")" = "0:Usage: flagshow-cards [--docs] OUTDIR" ]
check "--help made no folder" [ ! -e "$T/--help" ]
for args in "--bogus|unknown option '--bogus'" "|missing output folder" "a b|more than one output folder: 'b'"; do
  IFS='|' read -r a want <<<"$args"
  run -- $a
  check "$a: status 2" [ "$STATUS" = 2 ]
  check "$a: message" [ "$ERR" = "flagshow-cards: $want"$'\n'"Try 'flagshow-cards --help' for more information." ]
done

sandbox missing-parents
run -- out/a/b
check "status 0" [ "$STATUS" = 0 ]
check "created" [ "$(ls "$OUT/a/b" | wc -l)" = 79 ]

# A folder name of 255 bytes, the most a name may have.
sandbox long-name
LONG=$(printf 'n%.0s' $(seq 255))
run -- "out/$LONG"
check "status 0 (got $STATUS: $ERR)" [ "$STATUS" = 0 ]
check "79 cards" [ "$(ls "$OUT/$LONG" | grep -c '\.png$')" = 79 ]

sandbox out-is-a-file
rmdir "$OUT"
echo x >"$T/out"
run -- out
check "status 1, message" [ "$STATUS:$ERR" = "1:flagshow-cards: out: Not a directory" ]
run -- out/sub
check "status 1, message" [ "$STATUS:$ERR" = "1:flagshow-cards: cannot create out/sub: Not a directory" ]

# Re-exported as root over cards of another user's, of mode 600: each new card keeps its mode,
# owner and group.
sandbox kept-owner
cp "$REFERENCE"/*.png "$OUT"
if [ "$(id -u)" = 0 ]; then
  chown nobody:nogroup "$OUT"/*.png && chmod 600 "$OUT"/*.png
  run -- out
  complete_run
  check "same cards" same_as_reference
  check "mode and owner kept: $(stat -c '%n %a %U:%G' "$OUT"/*.png | grep -v ' 600 nobody:nogroup$' | head -2)" \
    [ "$(stat -c '%a %U:%G' "$OUT"/*.png | sort -u)" = "600 nobody:nogroup" ]
else
  echo "kept-owner             skipped: needs root to give the cards to another user"
fi

# A folder the user may write in but not list (mode 333) takes the cards, as it does a video.
sandbox write-only-folder
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  chmod o+x "$ROOT" "$T"
  chown nobody "$OUT" && chmod 333 "$OUT"
  BEFORE=$(snapshot)
  t0=$(date +%s.%N)
  (cd "$T" && timeout -s KILL 20 setpriv --reuid=nobody --regid=nogroup --clear-groups "$CARDS" out \
    >"$T.stdout" 2>"$T.stderr")
  STATUS=$? SECS=$(since "$t0") ERR=$(cat "$T.stderr") STDOUT=$(cat "$T.stdout")
  report
  complete_run
  check "cards are the user's" [ "$(stat -c '%U' "$OUT"/*.png | sort -u)" = nobody ]
else
  echo "write-only-folder      skipped: needs root and setpriv to run as another user"
fi

sandbox directory-at-card-name
mkdir -p "$OUT/title.png"
run -- out
check "status 1, message" [ "$STATUS:$ERR" = "1:flagshow-cards: cannot write out/title.png: Is a directory" ]
check "the dedication card before it" same_card dedication.png
check "cards whole" cards_whole

finish
