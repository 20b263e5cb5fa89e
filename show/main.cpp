// SPDX-License-Identifier: GPL-2.0-or-later
// flagshow: the national-flag slideshow in a window. The options are the program's own (how the
// window opens, --help, --version); the show itself takes none.
//
// A reader that goes away gets a failed write, not a death by SIGPIPE, and what was written to
// stdout or stderr that did not get there makes the status 1, as in the tools.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/saver/saver.h"
#include "platform/wayland/wayland.h"
#include "platform/window/window.h"
#include "show/ending.h"
#include "show/icon.h"
#include "show/options.h"
#include "show/show.h"
#include "tools/xscreensaver.h"

using flagshow::exit_status;

namespace {

// Plays the show on `backend` and closes it.
template <class B>
int play(B& backend) {
  flagshow::Context ctx(&backend);
  flagshow::install(ctx);
  flagshow::main();
  backend.finish();
  return exit_status(0);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const flagshow::Options o = flagshow::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (o.exit) {
    std::fputs(o.out.c_str(), stdout);
    std::fputs(o.err.c_str(), stderr);
    return exit_status(o.status);
  }
  if (o.xscreensaver != flagshow::Options::Programs::kKeep) {
    std::string out, err;
    const int status = flagshow::xscreensaver::update(o.xscreensaver == flagshow::Options::Programs::kAdd,
                                                      flagshow::xscreensaver::own_command(), &out, &err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return exit_status(status);
  }
  // As a screensaver: a window id given, or a screensaver daemon's in the environment, or the root.
  flagshow::SaverOptions so{o.window_id, o.integer_scale};
  if (const char* daemon = std::getenv("XSCREENSAVER_WINDOW"); !so.window && daemon && *daemon) {
    so.window = flagshow::window_id(daemon);
    if (!so.window) {
      std::fprintf(stderr, "flagshow: invalid XSCREENSAVER_WINDOW '%s': a number such as 0x1e00004\n",
                   daemon);
      return exit_status(2);
    }
  }
  if (so.window || o.root) {
    flagshow::SaverBackend saver(so);
    return play(saver);
  }
  flagshow::WindowOptions wo;
  wo.fullscreen = o.fullscreen;
  wo.scale = o.scale;
  wo.integer_scale = o.integer_scale;
  wo.icon_size = 64;
  wo.icon_rgba = flagshow::icon_rgba(wo.icon_size);

  // A native Wayland window in a Wayland session (SDL_VIDEODRIVER=x11 asks for the X11 one
  // there); the X11 window otherwise.
  if (flagshow::wayland_wanted()) {
    flagshow::WaylandBackend wayland(wo);
    return play(wayland);
  }
  flagshow::WindowBackend window(wo);
  return play(window);
}
