#!/usr/bin/env bash
# Times flagshow-record writing the whole default video (178.291 s of show) in each format, with
# the drawing (playing the show, converting its pictures) and the encoding (encoder and file
# writes) reported apart. Other work on the machine slows it: the load is printed with it.
# Usage: record_bench.sh [PATH-TO-flagshow-record]   (RUNS=N repeats each format N times)
set -eu
rec=${1:-./build/flagshow-record}
runs=${RUNS:-1}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

echo "flagshow-record, the default video: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-6s %7s %10s %8s %8s %9s %10s\n' format frames size wall drawing encoding "real time"
for ext in mp4 webm mkv; do
  for _ in $(seq "$runs"); do
    line=$("$rec" "$dir/show.$ext")
    rm -f "$dir/show.$ext"
    # flagshow-record: wrote FILE (LENGTH s, N frames, SIZE) in WALL s: drawing D s, encoding E s
    frames=$(sed -E 's/.*, ([0-9]+) frames, .*/\1/' <<< "$line")
    size=$(sed -E 's/.* frames, ([^)]+)\).*/\1/' <<< "$line")
    wall=$(sed -E 's/.*\) in ([0-9.]+) s:.*/\1/' <<< "$line")
    drawing=$(sed -E 's/.*drawing ([0-9.]+) s.*/\1/' <<< "$line")
    encoding=$(sed -E 's/.*encoding ([0-9.]+) s.*/\1/' <<< "$line")
    speed=$(awk -v w="$wall" 'BEGIN { printf "%.1f x", 178.291 / (w > 0 ? w : 0.05) }')
    printf '%-6s %7s %10s %6s s %6s s %7s s %10s\n' ".$ext" "$frames" "$size" "$wall" "$drawing" "$encoding" "$speed"
  done
done
echo "load average afterwards: $(cut -d' ' -f1-3 /proc/loadavg)"
