# SPDX-License-Identifier: GPL-2.0-or-later
# Output scale 2 under weston: sizes are logical and the buffers of device pixels. On an output
# of 800 x 600 logical (1600 x 1200 device) pixels the window opens at 640 x 480 logical, the
# picture in it at 2 x 2 device pixels for each of its own, pixel for pixel; with --fullscreen on
# one of 640 x 480 logical (1280 x 960 device) pixels the picture covers the output at 2 x 2.
source "$(dirname "$0")/compositor.bash"

dedication_card 2 || finish
for run in "window|800x600|" "fullscreen|640x480|--fullscreen"; do
  IFS='|' read -r label size option <<<"$run"
  start_weston "$size" 2
  # shellcheck disable=SC2086  # no option, or one
  wl_launch show $option
  xdotool mousemove "$((${size%x*} * 2 - 10))" "$((${size#*x} * 2 - 10))"
  wait_output_still "$WORK/prompt.png" 25 || fail "$label: the picture never stood still"
  if [ "$label" = window ]; then
    at=$(python3 "$WL_HERE/find_picture.py" "$WORK/prompt.png" "$WORK/dedication2x.png") &&
      pass "$label: the prompt at 2 x 2 device pixels, pixel for pixel, at $at" ||
      fail "$label: the prompt at 2 x 2 is nowhere in the output"
  else
    n=$(differ "$WORK/prompt.png" "$WORK/dedication2x.png")
    [ "$n" = 0 ] && pass "$label: the output is the prompt at 2 x 2" || fail "$label: $n pixels differ from the prompt at 2 x 2"
  fi
  ended show && fail "$label: ended before a key"
  [ -s "$WORK/show.err" ] && fail "$label: stderr: $(head -c 300 "$WORK/show.err")"
  kill -KILL "$PID_show" 2>/dev/null
  for p in "${LAUNCHERS[@]}"; do wait "$p" 2>/dev/null; done
  stop_compositor
  stop_xvfb
  rm -f "$WORK"/show.* "$WORK/prompt.png"
done
finish
