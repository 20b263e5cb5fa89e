#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

void dimscr(const char* /*name*/) {}

}  // namespace flagshow
