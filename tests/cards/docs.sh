#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The pictures committed in docs/ are what `flagshow-cards --docs` makes now: the same files, and
# in each the same pixels (the bytes may differ with another zlib), compared by ImageMagick.
# Usage: docs.sh FLAGSHOW_CARDS DOCS
set -u
CARDS=$1
DOCS=$2
NOW=$(mktemp -d "${TMPDIR:-/tmp}/flagshow-docs.XXXXXX")
trap 'rm -rf "$NOW"' EXIT
source "$(dirname "$0")/../lib.bash"
command -v compare >/dev/null || die "ImageMagick's compare is not installed"
"$CARDS" --docs "$NOW" >/dev/null || die "flagshow-cards --docs failed"

names() { (cd "$1" && ls -- *.png 2>/dev/null | sort); }
[ "$(names "$DOCS")" = "$(names "$NOW")" ] ||
  fail "docs/ holds $(names "$DOCS" | tr '\n' ' '), the tool makes $(names "$NOW" | tr '\n' ' ')"
for f in "$NOW"/*.png; do
  n=$(basename "$f")
  [ -f "$DOCS/$n" ] || continue
  cmp -s "$DOCS/$n" "$f" && continue
  # AE: the number of pixels that differ; compare fails outright on pictures of other sizes.
  differ=$(compare -metric AE "$DOCS/$n" "$f" null: 2>&1)
  [ "$differ" = 0 ] || fail "$n differs from what the tool makes now in ${differ} pixels (run \`make docs\`)"
done
[ "$TEST_FAILURES" = 0 ] && pass "docs/ holds what the tool makes now"
finish
