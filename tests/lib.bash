# SPDX-License-Identifier: GPL-2.0-or-later
# What every shell test says, and how it ends: sourced by the scripts under tests/.
#
#   pass WHAT     a check held:             "ok: WHAT"
#   fail WHAT     a check failed:           "FAIL: WHAT" (counted; the script goes on)
#   skip WHY      the whole test cannot run here: "SKIP: WHY", exit 77, which ctest (and make
#                 test) report as skipped, never as passed
#   skip_part WHY one part cannot run here: "SKIP: WHY", the rest goes on
#   finish        "PASS", exit 0; or "FAILED: N checks", exit 1
#   die WHAT      fail WHAT, then finish at once
#
# Messages go to standard output, so that ctest's log keeps them in order.

TEST_FAILURES=0
TEST_SKIP_CODE=77

pass() { echo "ok: $*"; }
fail() {
  echo "FAIL: $*"
  TEST_FAILURES=$((TEST_FAILURES + 1))
}
skip() {
  echo "SKIP: $*"
  exit "$TEST_SKIP_CODE"
}
skip_part() { echo "SKIP: $*"; }
finish() {
  if [ "$TEST_FAILURES" = 0 ]; then
    echo "PASS"
    exit 0
  fi
  echo "FAILED: $TEST_FAILURES checks"
  exit 1
}
die() {
  fail "$@"
  finish
}
