#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

void end() {}

}  // namespace flagshow
