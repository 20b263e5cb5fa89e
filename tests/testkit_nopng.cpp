// SPDX-License-Identifier: GPL-2.0-or-later
// The testkit's PNG dumps in a tree without libpng (the Windows one): none.
#include "tests/testkit.h"

namespace flagshow::testkit {

void dump(const Surface&, const std::string&) {}

}  // namespace flagshow::testkit
