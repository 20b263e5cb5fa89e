#include "flags/flags.h"
#include "platform/graphics.h"
#include "show/show.h"

namespace flagshow {

void showgermany() {}
void showlithuania() {}
void showrussia() {}
void showyugoslavia() {}
void showluxembaurg() {}
void showbulgaria() {}
void showarmenia() {}
void showaust() {}

}  // namespace flagshow
