// SPDX-License-Identifier: GPL-2.0-or-later
// Window geometry: the size a window opens at, and where the 640 x 480 picture goes in it. Plain
// arithmetic in the core, shared by every backend that shows the show in a window of any size
// (the desktop window, the X saver, Windows'), and checked on its own.
#pragma once

#include "platform/frames.h"

namespace flagshow {

// The window's inner size on a screen whose usable area, less the window manager's frame, is
// room_w x room_h: `scale` times 640 x 480 (0: the largest whole multiple), but never more than
// fits; when not even 640 x 480 fits, the largest 4:3 size that does. x and y are 0.
Area opening_size(int scale, int room_w, int room_h);

// The window manager's frame around a window.
struct Borders {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// Where a window with the inner area `window` goes once its frame is known, so that it lies
// wholly, frame and all, in the usable area of its screen: left where it is when it does already;
// otherwise shrunk to opening_size() of the room (when it is too large) and centred in the area.
Area fit_window(Area window, Borders frame, Area usable, int scale);

// Where the picture goes in an output of w x h pixels: as large as fits at 4:3 and centred
// (only whole multiples with `whole_only`, unless not even 1 fits). `whole` is the largest whole
// multiple not above the scale, at least 1; `smooth` says the scale is not a whole multiple, so
// the picture is best drawn `whole` times larger with nearest-neighbour sampling and then filtered
// linearly to its final size, which keeps its pixels sharp and of even size.
struct Placement {
  Area dst;
  int whole = 1;
  bool smooth = false;
  bool operator==(const Placement&) const = default;
};
Placement place_picture(int w, int h, bool whole_only);

}  // namespace flagshow
