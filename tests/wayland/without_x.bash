#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the program named by BIN_REAL as a Wayland session without an X server would: no DISPLAY.
# Run by a compositor (cage), it writes its stderr to STDERR_TO and, as it ends, its status and
# the time to DONE_TO, where those are set.
[ -n "${STDERR_TO:-}" ] && exec 2>"$STDERR_TO"
[ -z "${DONE_TO:-}" ] && exec env -u DISPLAY "$BIN_REAL" "$@"
env -u DISPLAY "$BIN_REAL" "$@"
status=$?
echo "$status $(date +%s.%N)" >"$DONE_TO"
exit "$status"
