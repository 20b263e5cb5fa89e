// SPDX-License-Identifier: GPL-2.0-or-later
// The program's icon: India's flag as the show paints it, scaled down with a box filter and
// centred on a transparent square. Used for the window's own icon and the installed icon files.
#pragma once

#include <cstdint>
#include <vector>

namespace flagshow {

// size x size pixels, 4 bytes each (R, G, B, A), rows top to bottom. size is at least 1.
std::vector<std::uint8_t> icon_rgba(int size);
// The same for a launcher that crops icons to its own shape (a "maskable" web app icon): opaque
// black, with the whole flag inside the central circle of 4/5 of the side.
std::vector<std::uint8_t> maskable_icon_rgba(int size);

}  // namespace flagshow
