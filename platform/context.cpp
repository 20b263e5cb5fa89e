// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/context.h"

namespace flagshow {

namespace {
// Drawing before anyone installed a context acts on this one, which is never opened.
Context fallback;
}  // namespace

Context* current_context = &fallback;

ScopedContext::ScopedContext(Context& c) : previous_(current_context) {
  current_context = &c;
}
ScopedContext::~ScopedContext() {
  current_context = previous_;
}

void install(Context& c) {
  current_context = &c;
}

}  // namespace flagshow
