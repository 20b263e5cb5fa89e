#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

void showswiz() {}
void showice() {}
void shownorway() {}
void showden() {}
void showswed() {}
void showuk() {}
void showgreece() {}

}  // namespace flagshow
