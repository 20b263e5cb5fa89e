#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

void showbahr() {}
void showczick() {}
void showsudan() {}
void showjamica() {}
void showkuyt() {}
void showbahama() {}
void showkango() {}
void showseyche() {}

}  // namespace flagshow
