#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the program named by BIN_REAL as a Wayland session without an X server would: no DISPLAY.
exec env -u DISPLAY "$BIN_REAL" "$@"
