#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# unit_programs.sh BUILD: in a tree whose test programs are all built, every test labelled unit
# runs a program that the unit-tests target builds (so that `make check` in a fresh clone runs
# them all), and no test is left without its program.
set -u
build=$1
source "$(dirname "$0")/lib.bash"
[ -f "$build/unit-programs.txt" ] || die "$build/unit-programs.txt is missing (configure the tree again)"
list=$(mktemp)
trap 'rm -f "$list"' EXIT
ctest --test-dir "$build" --show-only=json-v1 >"$list" || die "ctest cannot list the tests of $build"
python3 - "$build/unit-programs.txt" "$list" <<'PY' || TEST_FAILURES=1
import json, sys
programs = set(open(sys.argv[1]).read().split())
bad = 0
unit = 0
for test in json.load(open(sys.argv[2]))["tests"]:
    command = test.get("command") or []
    labels = next((p["value"] for p in test.get("properties", []) if p["name"] == "LABELS"), [])
    if not command or test["name"].endswith("_NOT_BUILT"):
        print("FAIL: %s has no program" % test["name"])
        bad += 1
    elif "unit" in labels:
        unit += 1
        if command[0] not in programs:
            print("FAIL: %s is labelled unit, but unit-tests does not build %s" % (test["name"], command[0]))
            bad += 1
if unit == 0:
    print("FAIL: no test is labelled unit")
    bad += 1
if not bad:
    print("ok: %d unit tests, each on a program unit-tests builds" % unit)
sys.exit(1 if bad else 0)
PY
finish
