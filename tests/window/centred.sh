# SPDX-License-Identifier: GPL-2.0-or-later
# A window that must be shrunk to fit the screen with the window manager's frame is centred in
# the usable area, frame and all: the default window on a 1280 x 1024 screen under openbox, where
# twice 640 x 480 no longer fits once the frame is added. --scale 1 fits and lies on the screen.
source "$(dirname "$0")/xvfb.bash"

frame() {
  local i f
  for i in $(seq 40); do
    f=$(xprop -id "$1" -notype _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^_NET_FRAME_EXTENTS = //p' | tr -d ,)
    [ -n "$f" ] && { echo "$f"; return 0; }
    sleep 0.05
  done
  return 1
}

start_xvfb 1280x1024
start_wm
launch auto
launch one --scale 1
for name in auto one; do
  win=$(window_of "$name") || { fail "$name: no window"; continue; }
  read -r l r t b <<<"$(frame "$win")" || fail "$name: no frame from the window manager"
  # Fitted to its frame just after it shows: wait for the size to settle (at most 5 s).
  for _ in $(seq 50); do
    read -r x y w h <<<"$(inner "$win")"
    [ "${w}x$h" = 640x480 ] && break
    sleep 0.1
  done
  sleep 0.3  # and the move that follows
  read -r x y w h <<<"$(inner "$win")"
  gaps="left $((x - l)), right $((1280 - x - w - r)), top $((y - t)), bottom $((1024 - y - h - b))"
  [ "${w}x$h" = 640x480 ] || fail "$name: ${w}x$h, expected 640x480"
  [ $((x - l)) -ge 0 ] && [ $((y - t)) -ge 0 ] && [ $((x + w + r)) -le 1280 ] && [ $((y + h + b)) -le 1024 ] ||
    fail "$name: off the screen ($gaps)"
  if [ "$name" = auto ]; then
    dx=$(((x - l) - (1280 - x - w - r))) dy=$(((y - t) - (1024 - y - h - b)))
    [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] && pass "$name: shrunk to ${w}x$h and centred ($gaps)" ||
      fail "$name: ${w}x$h at $x,$y is not centred ($gaps)"
  else
    pass "$name: ${w}x$h at $x,$y on the screen ($gaps)"
  fi
done
finish
