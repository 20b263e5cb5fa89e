#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The README's clip in docs/ is what flagshow-record makes now with the arguments `make docs`
# gives it: the same frames, each with the same time stamp, length and pixels (the bytes may
# differ with another FFmpeg). Usage: docs_clip.sh FLAGSHOW_RECORD CLIP ARGS...
set -eu
rec=$1
clip=$2
shift 2
now=$(mktemp -d "${TMPDIR:-/tmp}/flagshow-clip.XXXXXX")
trap 'rm -rf "$now"' EXIT
source "$(dirname "$0")/../lib.bash"
"$rec" "$@" "$now/$(basename "$clip")" > /dev/null
frames() { ffmpeg -v error -i "$1" -f framemd5 - | grep -v '^#'; }
if ! diff <(frames "$clip") <(frames "$now/$(basename "$clip")") > "$now/diff"; then
  head -5 "$now/diff"
  die "$clip differs from what the recorder makes now (run \`make docs\`)"
fi
size=$(stat -c %s "$clip")
[ "$size" -le 600000 ] || die "$clip is $size bytes, more than 600 kB"
pass "$clip holds what the recorder makes now ($size bytes)"
finish
