// SPDX-License-Identifier: GPL-2.0-or-later
// The show's four global integers: the surface's largest x and y, and two scratch globals that
// start at the centre. The painters depend on the graphics interface and these alone.
#pragma once

#include <cstdint>

namespace flagshow {

extern std::int16_t mx, my, x, y;

}  // namespace flagshow
