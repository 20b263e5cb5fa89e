#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

void showusa() {}
void showtogo() {}
void showisrael() {}

}  // namespace flagshow
