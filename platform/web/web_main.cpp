// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow in a web page: the show on the page's canvas, the fonts from the files embedded in the
// module's virtual file system.
#include "platform/context.h"
#include "platform/web/web.h"
#include "show/show.h"

int main() {
  static flagshow::WebBackend web;  // outlives main: the page keeps presenting its last frame
  static flagshow::Context ctx(&web, "/fonts");
  flagshow::install(ctx);
  flagshow::main();
  web.finish();
  return 0;
}
