// flagshow: the national-flag slideshow in a window. Arguments are ignored.
#include "platform/context.h"
#include "platform/window/window.h"
#include "show/show.h"

int main() {
  flagshow::WindowBackend window;
  flagshow::Context ctx(&window);
  flagshow::install(ctx);
  flagshow::main();
  window.finish();
  return 0;
}
