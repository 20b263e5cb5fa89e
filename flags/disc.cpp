#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

void showindia() {}
void showpak() {}
void showjapan() {}
void showbangla() {}
void showmald() {}

}  // namespace flagshow
