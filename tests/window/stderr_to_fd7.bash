#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the program named by BIN_REAL with its stderr on file descriptor 7 (see closed_pipe_on_fd7).
exec "$BIN_REAL" "$@" 2>&7
