// SPDX-License-Identifier: GPL-2.0-or-later
// Where showusa takes the buffer for its captured star. It must return memory that std::free
// releases, or null; showusa then paints the flag without its stars. Tests swap in a failing one.
#pragma once

#include <cstddef>

namespace flagshow {

using StarBufferAlloc = void* (*)(std::size_t);
extern StarBufferAlloc star_buffer_alloc;  // std::malloc unless a test replaces it

}  // namespace flagshow
