#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

void about() {}
void start() { about(); }

}  // namespace flagshow
