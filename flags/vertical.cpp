#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

void showitaly() {}
void showbel() {}
void showchad() {}
void showfran() {}
void showmadag() {}
void showtonga() {}
void showgeorgia() {}

}  // namespace flagshow
