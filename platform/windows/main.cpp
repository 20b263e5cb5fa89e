// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow.exe: the national-flag slideshow in a window on Windows, with the Linux program's
// options less its X screensaver's (show/options.h). A GUI program: --help, --version and the
// messages go to the console it was started from, if any.
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/windows/backend.h"
#include "platform/windows/console.h"
#include "show/ending.h"
#include "show/options.h"
#include "show/show.h"

int main(int argc, char** argv) {
  flagshow::win::use_parent_console();
  const flagshow::Options o = flagshow::parse_options(std::vector<std::string>(argv + 1, argv + argc),
                                                      flagshow::OptionSet::WindowOnly);
  if (o.exit) {
    std::fputs(o.out.c_str(), stdout);
    std::fputs(o.err.c_str(), stderr);
    return flagshow::exit_status(o.status);
  }
  flagshow::win::WinOptions wo;
  wo.fullscreen = o.fullscreen;
  wo.scale = o.scale;
  wo.integer_scale = o.integer_scale;
  flagshow::win::WinBackend window(wo);
  flagshow::Context ctx(&window);
  flagshow::install(ctx);
  flagshow::main();
  window.finish();
  return flagshow::exit_status(0);
}
