#include "platform/context.h"

namespace flagshow {

#ifndef FLAGSHOW_FONT_DIR
#define FLAGSHOW_FONT_DIR "/usr/share/hershey-fonts"
#endif

std::string default_font_folder() { return FLAGSHOW_FONT_DIR; }

namespace {
Context*& slot() {
  static Context fallback;
  static Context* cur = &fallback;
  return cur;
}
}  // namespace

Context& current() { return *slot(); }

ScopedContext::ScopedContext(Context& c) : previous_(slot()) { slot() = &c; }
ScopedContext::~ScopedContext() { slot() = previous_; }

void install(Context& c) { slot() = &c; }

}  // namespace flagshow
