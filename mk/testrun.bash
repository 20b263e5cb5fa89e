#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# make test's steps, each run with its output in a log file and summed up in one line.
#
#   testrun.bash start LOGS                 empties the folder LOGS for a new run
#   testrun.bash stage LOGS NAME CMD...     runs CMD (a group of steps) and prints its time
#   testrun.bash build LOGS NAME CMD...     a step that builds or checks: a failure counts once
#   testrun.bash test LOGS NAME CMD...      a step that is one test: exit 0 passes, 77 skips
#   testrun.bash ctest LOGS NAME CMD...     a ctest run: each of its tests counts (CMD is given
#                                           --output-junit LOGS/NAME.xml)
#   testrun.bash summary LOGS               each skipped test with why, "N passed, N failed, N
#                                           skipped", then the total time (after `start`);
#                                           fails when a test failed or none ran
#
# Each step writes LOGS/NAME.log and LOGS/NAME.result ("passed failed skipped"), and for each
# test it skipped a line "TEST: WHY" in LOGS/NAME.skipped.
set -u
what=$1 logs=$2
shift 2
mkdir -p "$logs"

seconds() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
failures() { cat "$logs"/*.result 2>/dev/null | awk '{ f += $2 } END { print f + 0 }'; }

# The line a step ends with; on a failure, the end of its log too.
report() {  # report NAME T0 STATUS
  local name=$1 t0=$2 status=$3 took
  took=$(seconds "$t0")
  if [ "$status" = 0 ]; then
    printf '  %-24s %4s s   load average %s\n' "$name" "$took" "$(load)"
  elif [ "$status" = 77 ]; then
    printf '  %-24s %4s s   load average %s   skipped: %s\n' "$name" "$took" "$(load)" \
      "$(grep -m1 '^SKIP:' "$logs/$name.log" | cut -c7-)"
  else
    printf '  %-24s %4s s   load average %s   FAILED (log: %s)\n' "$name" "$took" "$(load)" "$logs/$name.log"
    tail -n 25 "$logs/$name.log" | sed 's/^/    | /'
  fi
}

case $what in
start)
  rm -rf "$logs" && mkdir -p "$logs" && date +%s.%N >"$logs/start"
  ;;
stage)
  name=$1
  shift
  t0=$(date +%s.%N)
  before=$(failures)
  "$@"
  status=$?
  # A group that failed with no failed step to show for it (make itself failed) counts once.
  if [ "$status" != 0 ] && [ "$(failures)" = "$before" ]; then
    echo "0 1 0" >"$logs/stage-${name// /-}.result"
  fi
  printf '%-26s %4s s   load average %s%s\n' "$name" "$(seconds "$t0")" "$(load)" \
    "$([ "$status" = 0 ] || echo '   FAILED')"
  exit "$status"
  ;;
build | test)
  name=$1
  shift
  t0=$(date +%s.%N)
  "$@" >"$logs/$name.log" 2>&1 </dev/null
  status=$?
  report "$name" "$t0" "$status"
  case $what:$status in
  *:0) [ "$what" = test ] && echo "1 0 0" >"$logs/$name.result" ;;
  test:77)
    echo "0 0 1" >"$logs/$name.result"
    echo "$name: $(grep -m1 '^SKIP:' "$logs/$name.log" | cut -c7-)" >"$logs/$name.skipped"
    ;;
  *) echo "0 1 0" >"$logs/$name.result" ;;
  esac
  [ "$status" = 0 ] || [ "$status" = 77 ]
  ;;
ctest)
  name=$1
  shift
  t0=$(date +%s.%N)
  rm -f "$logs/$name.xml"
  "$@" --output-junit "$(realpath "$logs")/$name.xml" >"$logs/$name.log" 2>&1 </dev/null
  status=$?
  report "$name" "$t0" "$status"
  # ctest counts a skip (SKIP_RETURN_CODE, GoogleTest's GTEST_SKIP) and a test it could not run
  # apart from the failures. Each skipped test is named with its reason: a shell test's "SKIP:"
  # line, or the line after GoogleTest's "Skipped".
  counts=$(python3 -c '
import sys, xml.etree.ElementTree as et
s = et.parse(sys.argv[1]).getroot()
n = lambda k: int(s.get(k, 0))
with open(sys.argv[2], "w") as out:
    for case in s.iter("testcase"):
        skipped = case.find("skipped")
        if skipped is None:
            continue
        lines = (case.findtext("system-out") or "").splitlines()
        why = next((l[6:] for l in lines if l.startswith("SKIP: ")), None)
        why = why or next((lines[i + 1] for i, l in enumerate(lines[:-1]) if l.endswith(": Skipped")), None)
        print("%s: %s" % (case.get("name"), (why or skipped.get("message") or "no reason given").strip()), file=out)
print(n("tests") - n("failures") - n("skipped") - n("disabled"), n("failures"), n("skipped"))
' "$logs/$name.xml" "$logs/$name.skipped" 2>/dev/null)
  [ -s "$logs/$name.skipped" ] && sed 's/^/    skipped: /' "$logs/$name.skipped"
  [ -s "$logs/$name.skipped" ] || rm -f "$logs/$name.skipped"
  # No report (the tree was never built) or tests that failed without counting: one failure.
  if [ -z "$counts" ] || { [ "$status" != 0 ] && [ "$(cut -d' ' -f2 <<<"$counts")" = 0 ]; }; then
    counts="${counts:-0 0 0}"
    counts="$(cut -d' ' -f1 <<<"$counts") 1 $(cut -d' ' -f3 <<<"$counts")"
  fi
  echo "$counts" >"$logs/$name.result"
  exit "$status"
  ;;
summary)
  cat "$logs"/*.skipped 2>/dev/null | sed 's/^/skipped: /'
  read -r passed failed skipped < <(cat "$logs"/*.result 2>/dev/null |
    awk '{ p += $1; f += $2; s += $3 } END { print p + 0, f + 0, s + 0 }')
  echo "$passed passed, $failed failed, $skipped skipped"
  [ -f "$logs/start" ] && echo "total: $(seconds "$(cat "$logs/start")") s, load average $(load)"
  [ "$failed" = 0 ] && [ "$passed" -gt 0 ]
  ;;
*)
  echo "testrun.bash: unknown step kind $what" >&2
  exit 2
  ;;
esac
