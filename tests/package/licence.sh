#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# licence.sh ROOT: the project's licence is in place: LICENSE holds the GPL version 2, and every
# source file (C and C++, Python, shell, JavaScript, CMake, Makefiles, and any script with a #!
# line) names it in an SPDX line among its first five lines. Reads the files git tracks, or every
# file below ROOT outside the build folders when ROOT is not a git checkout.
#
# licence.sh --add ROOT adds the line to the files that lack it instead, after any #! line, in
# the comment syntax of the file's language.
set -euo pipefail
add=false
if [ "${1:-}" = --add ]; then add=true; shift; fi
root=$1
# pass, fail, skip, die (a failure here ends the test)
source "$(dirname "$0")/../lib.bash"
tag='SPDX-License-Identifier: GPL-2.0-or-later'

grep -q 'GNU GENERAL PUBLIC LICENSE' "$root/LICENSE" && grep -q 'Version 2, June 1991' "$root/LICENSE" ||
  die "LICENSE does not hold the GNU GPL version 2"

# The Hershey fonts' licence asks that its acknowledgements travel with the font data: in the
# web folder's NOTICE.txt and the packages' copyright files.
for f in data/NOTICE data/copyright; do
  tr -s ' \n' '  ' <"$root/$f" | grep -q 'The Hershey Fonts were originally created by Dr\. A\. V\. Hershey while working at the U\. S\. National Bureau of Standards' &&
    grep -q 'James Hurt' "$root/$f" || die "$f lacks the Hershey fonts' acknowledgements"
done

cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z; }
else
  list() { find . -path './build*' -prune -o -path ./node_modules -prune -o -path ./.git -prune -o -type f -printf '%P\0'; }
fi

is_source() {
  case "${1##*/}" in
    *.cpp | *.h | *.c | *.py | *.sh | *.bash | *.js | *.mjs | *.cmake | *.mk | CMakeLists.txt | Makefile) return 0 ;;
    *.*) return 1 ;;
  esac
  [ "$(head -c 2 "$1")" = '#!' ]  # a script without an extension
}

missing=()
checked=0
while IFS= read -r -d '' f; do
  [ -f "$f" ] && is_source "$f" || continue
  checked=$((checked + 1))
  head -n 5 "$f" | grep -qF "$tag" || missing+=("$f")
done < <(list)
[ "$checked" -gt 0 ] || die "found no source files below $root"
if $add; then
  for f in "${missing[@]}"; do
    case "$f" in *.cpp | *.h | *.c | *.js | *.mjs) line="// $tag" ;; *) line="# $tag" ;; esac
    if [ "$(head -c 2 "$f")" = '#!' ]; then sed -i "1a $line" "$f"; else sed -i "1i $line" "$f"; fi
  done
  echo "licence: added the line to ${#missing[@]} of $checked source files"
  exit 0
fi
if [ ${#missing[@]} -gt 0 ]; then
  printf '  %s\n' "${missing[@]}" >&2
  die "${#missing[@]} of $checked source files lack '$tag' in their first five lines"
fi
pass "licence: $checked source files"
finish
