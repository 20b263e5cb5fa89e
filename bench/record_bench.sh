#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times flagshow-record writing the whole default video (178.3 s of show) in each format, beside
# the ffmpeg command line encoding the same frames at a constant rate with the same encoder and
# settings (for .mkv libavcodec's FFV1 encoder, where the recorder has its own), so that the two
# are measured in one run on the same machine. Each line gives wall and CPU time, peak memory and
# size; the recorder's also its drawing (playing the show and converting pictures) and encoding
# time, and the frames FFmpeg's constant-rate conversion makes of its video. The load is printed
# before and after.
#
# Usage: record_bench.sh [PATH-TO-flagshow-record]
#   RUNS=N       repeats each measurement N times
#   SCALES=LIST  the scales at which every format is timed beside the command line (default
#                "1 2"; "1 2 4" takes a few minutes more)
#   SCALE8=1     also a 20-s clip at --scale 8 in every format, beside the command line encoding
#                the same clip (slow: the command line takes gigabytes there)
set -eu
rec=${1:-./build/flagshow-record}
runs=${RUNS:-1}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }
# Runs "$@" under GNU time; prints "wall cpu peak-KiB".
timed() {
  /usr/bin/time -f '%e %U %S %M' -o "$dir/time" "$@" > "$dir/stdout" 2> "$dir/stderr" || {
    echo "failed: $*" >&2
    cat "$dir/stderr" >&2
    return 1
  }
  awk '{ printf "%s %.1f %d", $1, $2 + $3, $4 }' "$dir/time"
}
size_of() { stat -c %s "$1" | awk '{ printf "%.1f MB", $1 / 1e6 }'; }
row() { printf '%-22s %7s s %7s s %8s MiB %10s  %s\n' "$@"; }

echo "flagshow-record, the default video: $(nproc) cores, load average $(load)"
row "what" "wall" "CPU" "peak" "size" "notes"

# The reference's input: the recorder's lossless video of each distinct picture of the same show
# (CLIP: the recorder's options for a part of it), decoded, enlarged SCALE times and repeated to
# every frame at 60 per second by a second ffmpeg, raw into a pipe.
clip=()
"$rec" "$dir/source.mkv" > /dev/null
feed() {  # SCALE
  local filter=fps=60
  [ "$1" -gt 1 ] && filter+=",scale=iw*$1:ih*$1:flags=neighbor"
  ffmpeg -v error -threads 0 -i "$dir/source.mkv" -vf "$filter" -f rawvideo -pix_fmt bgr0 -
}
reference() {  # NAME SCALE OUTPUT ENCODER-OPTIONS...
  local name=$1 n=$2 out=$3
  shift 3
  for _ in $(seq "$runs"); do
    mkfifo "$dir/pipe"
    feed "$n" > "$dir/pipe" &
    read -r wall cpu peak <<< "$(timed ffmpeg -v error -y -f rawvideo -pix_fmt bgr0 -s "$((640 * n))x$((480 * n))" -r 60 -i "$dir/pipe" "$@" "$out")"
    wait
    rm -f "$dir/pipe"
    row "$name" "$wall" "$cpu" "$((peak / 1024))" "$(size_of "$out")" "ffmpeg, every frame"
    rm -f "$out"
  done
}
ours() {  # NAME FILE OPTIONS...
  local name=$1 out=$2
  shift 2
  for _ in $(seq "$runs"); do
    read -r wall cpu peak <<< "$(timed "$rec" "${clip[@]}" "$@" "$out")"
    # flagshow-record: wrote FILE (LENGTH s, N frames, SIZE) in WALL s: drawing D s, encoding E s
    local line drawing encoding
    line=$(cat "$dir/stdout")
    drawing=$(sed -E 's/.*drawing ([0-9.]+) s.*/\1/' <<< "$line")
    encoding=$(sed -E 's/.*encoding ([0-9.]+) s.*/\1/' <<< "$line")
    # What FFmpeg's constant-rate conversion makes of it (the show: 10,698 frames at 60 per
    # second); it reads no animated WebP.
    local cfr=""
    [ "${out##*.}" = webp ] || [ ${#clip[@]} -gt 0 ] ||
      cfr=", $(ffmpeg -v error -nostdin -i "$out" -vsync cfr -r 60 -f null - -progress pipe:1 | sed -n 's/^frame=//p' | tail -1) frames at a constant rate"
    row "$name" "$wall" "$cpu" "$((peak / 1024))" "$(size_of "$out")" "drawing $drawing s, encoding $encoding s$cfr"
    rm -f "$out"
  done
}

x264=(-c:v libx264 -preset veryfast -tune animation -crf 18 -g 240 -pix_fmt yuv420p)
vp9=(-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -crf 30 -b:v 0 -g 240 -pix_fmt yuv420p)
ffv1=(-c:v ffv1 -level 3 -slices 12 -slicecrc 1 -coder range_tab -g 1 -pix_fmt bgr0)

# Each format's recorder options and the command line's encoder options.
declare -A options=(
  [mp4]="${x264[*]} -movflags +faststart"
  [webm]="${vp9[*]}"
  [mkv]="${ffv1[*]}"
  [gif]="-c:v gif"
  [webp]="-c:v libwebp_anim -lossless 1 -loop 0"
  [apng]="-c:v apng -pred none -plays 0 -pix_fmt rgb24 -f apng"  # refuses a second palette
)
formats=(mp4 webm mkv gif webp apng)
# Every format at scale N, the recorder's line above the command line's.
side_by_side() {  # SCALE WHAT
  local n=$1 ext
  for ext in "${formats[@]}"; do
    local flag="" name=".$ext"
    [ "$n" -gt 1 ] && flag="--scale $n" name=".$ext --scale $n"
    # shellcheck disable=SC2086
    ours "$name" "$dir/show.$ext" $flag
    [ "$n" = 1 ] && [ "$ext" != gif ] && [ "$ext" != webp ] && [ "$ext" != apng ] &&
      ours ".$ext --constant-rate" "$dir/show.$ext" --constant-rate
    # shellcheck disable=SC2086
    reference ".$ext at $((640 * n)) x $((480 * n))" "$n" "$dir/ref.$ext" ${options[$ext]}
  done
}
for n in ${SCALES:-1 2}; do side_by_side "$n"; done

# The lossless video plays in real time when one thread decodes its pictures faster than they
# come: the dots (the first 10 s) change at every frame.
"$rec" "$dir/show.mkv" > /dev/null
for part in "-t 10|the dots, 600 pictures" "|the whole video"; do
  IFS='|' read -r cut what <<< "$part"
  # shellcheck disable=SC2086
  read -r wall cpu _ <<< "$(timed ffmpeg -v error -threads 1 $cut -i "$dir/show.mkv" -f null -)"
  # The dots change at every frame: 600 pictures (ffprobe has no -t to count them with).
  frames=600
  [ -z "$cut" ] && frames=$(ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 "$dir/show.mkv")
  awk -v f="$frames" -v c="$cpu" -v w="$what" 'BEGIN { printf "decoding .mkv on one thread, %s: %.0f pictures a second\n", w, f / c }'
done
rm -f "$dir/show.mkv"

# 65,000 scripted keys (the most one argument holds) for a 25-frame video.
keys=$(awk 'BEGIN { srand(1); for (i = 0; i < 65000; i++) printf "%s%d", i ? "," : "", int(rand() * 10) }')
read -r wall cpu _ <<< "$(timed "$rec" --keys "$keys" --until 1 --fps 25 "$dir/keys.mkv")"
read -r wall0 cpu0 _ <<< "$(timed "$rec" --keys "" --until 1 --fps 25 "$dir/keys.mkv")"
echo "65,000 keys, 25 frames: $wall s wall, $cpu s CPU (no keys: $wall0 s, $cpu0 s)"

if [ "${SCALE8:-0}" = 1 ]; then
  echo "--scale 8 (5120 x 3840), 20 s from the prompt:"
  clip=(--keys 10.001 --until 20)
  "$rec" "${clip[@]}" "$dir/source.mkv" > /dev/null
  side_by_side 8
  clip=()
fi
echo "load average afterwards: $(load)"
