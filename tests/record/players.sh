#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# flagshow-record's files in the players and readers people open them with, each of which must
# take every file it can play: a clip in every format whose last picture (the title) lasts its
# last 1.6 s. FFmpeg decodes each without a word of error and converts it at a constant rate to
# the clip's frames; GStreamer's playbin and VLC (libvlc, as an unprivileged user where the test
# runs as root: VLC refuses root) play each video in real time to the clip's end within a frame,
# side by side; pngcheck, libpng (through ImageMagick, warnings counted as errors), GStreamer and
# VLC read the animated pictures they know. Neither GStreamer (without -plugins-bad) nor VLC 3
# nor FFmpeg 5 decodes an animated WebP: record_test reads it through libwebp.
# Usage: players.sh PATH-TO-flagshow-record
set -u
rec=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/flagshow-players.XXXXXX")
trap 'rm -rf "$dir"' EXIT
source "$here/../lib.bash"

LENGTH=12.5 FPS=30
for tool in ffmpeg pngcheck convert runuser; do
  command -v "$tool" >/dev/null || fail "no $tool (make deps-test installs it)"
done
/usr/bin/python3 -c 'import gi; gi.require_version("Gst", "1.0"); from gi.repository import Gst' 2>/dev/null ||
  fail "no GStreamer for python3 (gir1.2-gstreamer-1.0)"
/usr/bin/python3 -c 'import vlc' 2>/dev/null || fail "no libvlc for python3 (python3-vlc)"
[ "$TEST_FAILURES" = 0 ] || finish

for ext in mp4 webm mkv gif webp apng; do
  "$rec" --keys 10.001 --until "$LENGTH" --fps "$FPS" "$dir/clip.$ext" >/dev/null || die "cannot record clip.$ext"
done
# Readable by the unprivileged user VLC runs as, the script too (the source tree may not be).
cp "$here/players.py" "$dir/"
chmod 755 "$dir"
chmod 644 "$dir"/clip.* "$dir/players.py"
mkdir -m 777 "$dir/home"
as_user() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u nobody -- env HOME="$dir/home" "$@"
  else
    HOME="$dir/home" "$@"
  fi
}

frames=$(awk -v l="$LENGTH" -v f="$FPS" 'BEGIN { printf "%d", l * f }')
# |a - b| <= c
near() { awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN { d = a - b; exit !(d <= c && -d <= c) }'; }
# a >= b - c1 and a <= b + c2: a real-time run may end late on a busy machine, never early
between() { awk -v a="$1" -v b="$2" -v lo="$3" -v hi="$4" 'BEGIN { exit !(a >= b - lo && a <= b + hi) }'; }
frame=$(awk -v f="$FPS" 'BEGIN { print 1 / f }')

# FFmpeg: every file but the WebP.
for ext in mp4 webm mkv gif apng; do
  f="$dir/clip.$ext"
  words=$(ffmpeg -v error -nostdin -i "$f" -f null - 2>&1)
  [ -z "$words" ] && pass "FFmpeg decodes clip.$ext" || fail "FFmpeg decodes clip.$ext with: $(head -c 300 <<<"$words")"
  bytes=$(ffmpeg -v error -nostdin -i "$f" -vsync cfr -r "$FPS" -f rawvideo -pix_fmt gray - 2>/dev/null | wc -c)
  got=$((bytes / (640 * 480)))
  [ "$got" = "$frames" ] && pass "FFmpeg at a constant rate: clip.$ext gives $got frames" ||
    fail "FFmpeg at a constant rate: clip.$ext gives $got frames, not $frames"
done

# The videos in real time, every player and file at once.
for ext in mp4 webm mkv; do
  /usr/bin/python3 "$here/players.py" gstreamer "$dir/clip.$ext" >"$dir/gstreamer.$ext" 2>&1 &
  as_user /usr/bin/python3 "$dir/players.py" vlc "$dir/clip.$ext" >"$dir/vlc.$ext" 2>&1 &
done
wait
for ext in mp4 webm mkv; do
  for player in gstreamer vlc; do
    line=$(tail -1 "$dir/$player.$ext")
    read -r word played _ ends <<<"$line"
    if [ "$word" != played ]; then
      fail "$player refuses clip.$ext: $line"
      continue
    fi
    # VLC ends as the last picture starts (the clip's last frame, sent again there); GStreamer
    # where it ends.
    between "$played" "$LENGTH" "$(awk -v f="$frame" 'BEGIN { print f + 0.05 }')" 5 &&
      pass "$player plays clip.$ext for $played s (the clip: $LENGTH s)" ||
      fail "$player plays clip.$ext for $played s, not $LENGTH s within a frame"
    if [ "$player" = gstreamer ]; then
      near "$ends" "$LENGTH" "$frame" && pass "GStreamer: clip.$ext's last picture ends at $ends s" ||
        fail "GStreamer: clip.$ext's last picture ends at $ends s, not $LENGTH s"
    fi
  done
done

# The animated pictures.
out=$(pngcheck "$dir/clip.apng" 2>&1) && pass "pngcheck: ${out##*/}" || fail "pngcheck: $out"
for ext in gif webp apng; do
  out=$(convert -regard-warnings "$dir/clip.$ext" -format '%n\n' info: 2>&1 | tail -1)
  [[ "$out" =~ ^[0-9]+$ ]] && pass "ImageMagick reads clip.$ext ($out frames)" ||
    fail "ImageMagick refuses clip.$ext: $out"
done
for ext in gif apng; do
  line=$(/usr/bin/python3 "$here/players.py" gstreamer "$dir/clip.$ext" 2>&1 | tail -1)
  [[ "$line" == played* ]] && pass "GStreamer shows clip.$ext" || fail "GStreamer refuses clip.$ext: $line"
  line=$(as_user /usr/bin/python3 "$dir/players.py" vlc "$dir/clip.$ext" 2>&1 | tail -1)
  [[ "$line" == played* ]] && pass "VLC shows clip.$ext" || fail "VLC refuses clip.$ext: $line"
done

finish
