#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The steps of `make install` and `make uninstall` (mk/package.mk):
#
#   install.sh check DESTDIR PREFIX           refuses, in one line and with status 1, a prefix
#                                             that cannot be written, before anything is built
#   install.sh install BUILD RECORD DESTDIR PREFIX
#                                             installs BUILD's programs and files, adds them to
#                                             the file RECORD, says when PATH or MANPATH will not
#                                             find them
#   install.sh uninstall RECORD               removes what RECORD names, and nothing else (every
#                                             install since the last uninstall)
#
# The record holds one absolute path a line, DESTDIR included: "f PATH" for a file, "d PATH" for
# a folder the install created.
set -euo pipefail

# The folders an install writes into, below the prefix.
SUBDIRS=(bin share/applications share/metainfo share/man/man6 share/xscreensaver/config libexec/xscreensaver)
for s in 32 48 128 256; do SUBDIRS+=("share/icons/hicolor/${s}x$s/apps"); done
# What cmake --install installs for `make install`; the packages take the others.
COMPONENTS=(show show-bin record record-bin)

# The folder itself or, when it does not exist yet, the nearest one above it that does.
existing_ancestor() {
  local d=$1
  while [ ! -e "$d" ]; do d=$(dirname "$d"); done
  printf '%s\n' "$d"
}

check() {
  local destdir=$1 prefix=$2 d a
  if [[ $prefix != /* ]]; then
    echo "make install: PREFIX must be an absolute path, not '$prefix'" >&2
    exit 1
  fi
  for d in "" "${SUBDIRS[@]}"; do
    a=$(existing_ancestor "$destdir$prefix${d:+/$d}")
    if [ ! -d "$a" ] || [ ! -w "$a" ] || [ ! -x "$a" ]; then
      echo "make install: cannot write to $a; install as root (su -c 'make install', or sudo make install)" \
        "or into a prefix of your own (make install PREFIX=\$HOME/.local)" >&2
      exit 1
    fi
  done
}

install() {
  local build=$1 record=$2 destdir=$3 prefix=$4 d c f missing=()
  while [[ $prefix == */ ]]; do prefix=${prefix%/}; done  # "/usr/local/" is /usr/local; "/" is ""
  # The folders that do not exist yet, so that uninstall removes them again (deepest last here).
  for d in "${SUBDIRS[@]}"; do
    f=$destdir$prefix/$d
    while [ ! -e "$f" ]; do missing+=("$f"); f=$(dirname "$f"); done
  done
  for c in "${COMPONENTS[@]}"; do
    rm -f "$build/install_manifest_$c.txt"
    DESTDIR=$destdir cmake --install "$build" --prefix "${prefix:-/}" --component "$c"
  done
  # Added to the record of earlier installs, so that uninstall undoes them all.
  {
    [ ! -f "$record" ] || cat "$record"
    for c in "${COMPONENTS[@]}"; do
      while IFS= read -r f || [ -n "$f" ]; do printf 'f %s\n' "$destdir$f"; done <"$build/install_manifest_$c.txt"
    done
    printf '%s\n' "${missing[@]}" | sed '/^$/d; s/^/d /'
  } | sort -u >"$record.new"
  mv "$record.new" "$record"
  [ -z "$destdir" ] || return 0

  local bindir=$prefix/bin
  if [[ ":$PATH:" != *":$bindir:"* && ":$PATH:" != *":$bindir/:"* ]]; then
    if [ "$bindir" = "$HOME/.local/bin" ]; then
      echo "Note: $bindir is not on your PATH yet: log in again (~/.profile adds it when it exists)" \
        "or run: export PATH=\"$bindir:\$PATH\""
    else
      echo "Note: $bindir is not on your PATH: add it, e.g. in ~/.profile: export PATH=\"$bindir:\$PATH\""
    fi
  fi
  # man finds the pages of a bin folder on PATH by itself (../share/man); with MANPATH set, or
  # an unusual layout, it may not.
  if command -v man >/dev/null; then
    local page=$prefix/share/man/man6/flagshow.6.gz found
    found=$(PATH="$bindir:$PATH" man -w 6 flagshow 2>/dev/null | head -1) || true
    if [ "$found" != "$page" ]; then
      echo "Note: man does not find the manual pages in $prefix/share/man: add it, e.g. in ~/.profile:" \
        "export MANPATH=\"$prefix/share/man:\$MANPATH\""
    fi
  fi
}

uninstall() {
  local record=$1 kind path
  if [ ! -f "$record" ]; then
    echo "make uninstall: nothing to remove: $record, written by make install, is missing" >&2
    exit 1
  fi
  while IFS=' ' read -r kind path; do
    [ "$kind" = f ] || continue
    if [ -e "$path" ] || [ -L "$path" ]; then rm -f -- "$path" && echo "Removed $path"; fi
  done <"$record"
  # Folders deepest first; one that holds anything else stays.
  grep '^d ' "$record" | cut -c3- | sort -r | while IFS= read -r path; do
    rmdir -- "$path" 2>/dev/null || true
  done
  rm -f "$record"
}

"$@"
