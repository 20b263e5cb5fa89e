#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# How flagshow-record's runs end, and what each leaves: ended mid-write by a signal that ends a
# process by default or by kill -9, over an existing video, with unnamed files and with the named
# temporary file of a file system without them (a preloaded shim takes them away): the run dies
# of the signal and the folder holds the old video alone. And output names of up to 255 bytes.
# Usage: endings.sh PATH-TO-flagshow-record PATH-TO-SHIM.so
set -u
rec=$1
shim=$2
dir=$(mktemp -d)
err=$(mktemp)
trap 'rm -rf "$dir" "$err"' EXIT
source "$(dirname "$0")/../lib.bash"
listing() { (cd "$dir" && find . -mindepth 1 | sort); }

echo old >"$dir/keep.mp4"
before=$(listing)
# kill -9 can only be survived by an unnamed file: nothing is left to remove the named one.
while read -r mode sig; do
  [ -z "$mode" ] && continue
  envs=()
  [ "$mode" = named ] && envs=(LD_PRELOAD="$shim" SHIM_NO_TMPFILE=1)
  # A background job of a script starts with SIGINT and SIGQUIT ignored: give them back.
  env --default-signal=INT,QUIT "${envs[@]}" "$rec" "$dir/keep.mp4" >/dev/null 2>"$err" &
  pid=$!
  # Mid-write: the video is open in its folder.
  for _ in $(seq 1500); do
    ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF -- "$dir/" && break
    sleep 0.01
  done
  sleep 0.2
  kill -s "$sig" "$pid"
  want=$((128 + $(kill -l "$sig")))
  if [ "$sig" = PIPE ]; then
    # Where the recorder ignores SIGPIPE it records on: then it is ended by SIGTERM.
    sleep 0.3
    kill -0 "$pid" 2>/dev/null && kill -s TERM "$pid" && want=143
  fi
  wait "$pid" 2>/dev/null
  rc=$?
  [ "$rc" = "$want" ] && pass "$mode, SIG$sig: status $rc" || fail "$mode, SIG$sig: status $rc, expected $want"
  [ "$(listing)" = "$before" ] || fail "$mode, SIG$sig left: $(listing | tr '\n' ' ')"
  [ "$(cat "$dir/keep.mp4")" = old ] || fail "$mode, SIG$sig changed the existing video"
done <<'CASES'
unnamed INT
unnamed TERM
unnamed HUP
unnamed QUIT
unnamed USR1
unnamed ALRM
unnamed XCPU
unnamed PIPE
unnamed KILL
named INT
named TERM
named QUIT
named USR1
named ALRM
named XCPU
named PIPE
CASES

# Names up to the file system's limit, with unnamed files and with named temporary ones.
for mode in unnamed named; do
  envs=()
  [ "$mode" = named ] && envs=(LD_PRELOAD="$shim" SHIM_NO_TMPFILE=1)
  for length in 244 255; do
    name=$(printf 'v%.0s' $(seq $((length - 4)))).mkv
    env "${envs[@]}" "$rec" --keys 10.001 --until 0.5 --fps 4 "$dir/$name" >/dev/null 2>"$err"
    rc=$?
    [ "$rc" = 0 ] && [ -s "$dir/$name" ] && pass "$mode, a $length-byte name" ||
      fail "$mode, a $length-byte name: status $rc: $(cat "$err")"
    [ "$(listing)" = "$(printf '%s\n' "$before" "./$name" | sort)" ] ||
      fail "$mode, a $length-byte name left: $(listing | tr '\n' ' ')"
    rm -f "$dir/$name"
  done
done

finish
